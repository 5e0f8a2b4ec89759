/*
 * Resolves one function of a module: joins the build's folder and the file name, loads the library
 * and looks the entry up, answering loader errors as text.
 */
#include "platform/module.h"

#include <dlfcn.h>

namespace orrimel {

std::expected<void*, std::string> open_module_entry(const std::string& file, const std::string& entry) {
  const std::string path = std::string(ORRIMEL_MODULE_DIR) + "/" + file;
  // RTLD_LOCAL: the module's libraries serve the module alone.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* text = dlerror();
    return std::unexpected(text != nullptr ? std::string(text) : file + ": cannot open the module");
  }
  // Clears any older error, so the text read after dlsym is its own.
  dlerror();
  void* found = dlsym(handle, entry.c_str());
  if (found == nullptr) {
    const char* text = dlerror();
    std::string reason = text != nullptr ? std::string(text) : file + ": no " + entry;
    // Comes after the copy, since dlclose may replace the loader's message.
    dlclose(handle);
    return std::unexpected(reason);
  }
  return found;
}

}  // namespace orrimel
