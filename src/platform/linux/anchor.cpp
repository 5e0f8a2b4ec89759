// Linux platform layers live beside this file.
namespace orrimel::platform_linux_anchor {}
