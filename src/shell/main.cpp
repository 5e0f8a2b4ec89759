/*
 * Hands the process to run_app, which never returns to main.
 */
#include "shell/run_app.h"

int main() { orrimel::run_app(); }
