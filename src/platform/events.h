// Events from the backend to the page.
#pragma once
#include <string>

#include "base/json.h"

namespace orrimel {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Sends the event to every window of the page. May be called from any
  // thread; failures are ignored.
  virtual void emit(const std::string& event, const Json& payload) = 0;
};

}  // namespace orrimel
