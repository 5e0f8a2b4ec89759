// A private session bus on which the calendar service is activated, with a
// HOME, XDG folders and GSETTINGS_BACKEND=memory of its own, so the service
// reads only the sources and calendar files a test writes before the first
// call. GLib keeps one session bus per process: use one CalendarBus per
// process (a test that needs another runs it in a child process).
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "support/private_bus.h"

namespace orrimel::test {

class CalendarBus {
 public:
  enum class Service {
    Available,  // the installed service files
    Missing,    // no service files at all
    Denied,     // a policy refuses every message to the source registry
  };
  explicit CalendarBus(Service service);
  // Stops the bus; the services it started end with it.
  ~CalendarBus();
  CalendarBus(const CalendarBus&) = delete;
  CalendarBus& operator=(const CalendarBus&) = delete;

  // A key file of the source registry (folder sources) and the calendar
  // file of a local calendar with that uid.
  void write_source(const std::string& uid, const std::string& key_file);
  void write_calendar(const std::string& uid, const std::string& ics);

  // Sets HOME, the XDG folders and GSETTINGS_BACKEND in this process, starts
  // the bus with them and makes it this process's session bus (one that
  // going away does not end the process).
  void start();

  const std::filesystem::path& root() const { return root_; }

 private:
  Service service_;
  std::filesystem::path root_;
  std::unique_ptr<PrivateBus> bus_;
};

// No session bus at all: the session bus address points at nothing.
void use_no_session_bus();

}  // namespace orrimel::test
