// The program's entry: builds the shell, registers the backend's parts with
// it and runs the event loop on the main thread.
#pragma once

namespace orrimel {

// Runs the application until it ends; never returns.
[[noreturn]] void run_app();

}  // namespace orrimel
