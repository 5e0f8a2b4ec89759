// The Linux secret store when no Secret Service can be reached: every
// failure is a status whose message is the system's own text.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/linux/secret_store_libsecret.h"

namespace orrimel {
namespace {

TEST(SecretStoreUnreachable, FailuresCarryTheSystemMessage) {
  ASSERT_EQ(setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orrimel-test-bus", 1), 0);
  LibsecretStore store("org.orrimel.app");

  auto read = store.get_password("database-key");
  ASSERT_FALSE(read.has_value());
  EXPECT_NE(read.error(), SECRET_NOT_FOUND);
  EXPECT_NE(read.error(), SECRET_OK);
  EXPECT_NE(store.status_message(read.error()), "");

  int32_t write = store.set_password("database-key", {'x'});
  EXPECT_NE(write, SECRET_OK);
  EXPECT_NE(write, read.error());
  EXPECT_NE(store.status_message(write), "");

  store.delete_password("database-key");  // silent
}

}  // namespace
}  // namespace orrimel
