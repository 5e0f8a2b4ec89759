#include "app/executor_refresh.h"

#include "app/state.h"

namespace orrimel {

// Takes and releases the db lock; there are no contact lists to write yet.
void refresh_executor_lists(AppState& app, RefreshMode mode) {
  std::lock_guard lock(app.db.mutex);
}

}  // namespace orrimel
