/*
 * Builds the configuration from the struct's defaults, replacing the version and identifier with
 * the application's constants.
 */
#include "shell/app_context.h"

#include "app/state.h"
#include "base/version.h"

namespace orrimel {

std::expected<AppContext, std::string> build_app_context() {
  AppContext context;
  context.version = APP_VERSION;
  context.identifier = APP_IDENTIFIER;
  return context;
}

}  // namespace orrimel
