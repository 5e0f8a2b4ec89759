// A private Secret Service for a test program: a D-Bus session bus and a
// gnome-keyring-daemon on it, unlocked with a password from stdin, under a
// temporary HOME and XDG_RUNTIME_DIR. Starting one sets HOME,
// XDG_RUNTIME_DIR and DBUS_SESSION_BUS_ADDRESS of the test process; start it
// before anything connects to the session bus.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace orrimel::test {

class KeyringSession {
 public:
  KeyringSession() = default;
  ~KeyringSession();  // stops both daemons and removes the folder
  KeyringSession(const KeyringSession&) = delete;
  KeyringSession& operator=(const KeyringSession&) = delete;

  // Starts the bus and the keyring and waits until the keyring owns its
  // name. Empty on success, else what went wrong.
  std::string start();

  const std::filesystem::path& home() const { return home_; }

 private:
  std::filesystem::path root_;
  std::filesystem::path home_;
  pid_t bus_pid_ = -1;
  pid_t keyring_pid_ = -1;
};

}  // namespace orrimel::test

#include <gtest/gtest.h>

namespace orrimel::test {

// A test suite that shares one keyring session among its tests: started
// before the first test, stopped after the last. Each test fails at once
// when the session could not be started.
class KeyringSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = new KeyringSession();
    start_error_ = session_->start();
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(start_error_, ""); }

 private:
  static inline KeyringSession* session_ = nullptr;
  static inline std::string start_error_;
};

}  // namespace orrimel::test
