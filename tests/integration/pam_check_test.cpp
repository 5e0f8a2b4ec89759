// The PAM check against pam_matrix through pam_wrapper.
#include <gtest/gtest.h>

#include "platform/linux/pam_check.h"
#include "support/pam_wrapper_env.h"

namespace orrimel {
namespace {

constexpr const char* RIGHT_PASSWORD = "correct horse battery";

const bool wrapped = [] {
  test::run_under_pam_wrapper(RIGHT_PASSWORD);
  return true;
}();

TEST(PamCheck, TheServiceCanBeStarted) {
  EXPECT_EQ(pam_unavailable_reason(test::PAM_TEST_SERVICE), "");
}

struct PasswordCase {
  const char* name;
  std::string password;
  PamCheckResult::Kind expected;
};

class PamPassword : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(PamPassword, AnswersAsThePasswordDeserves) {
  const auto& c = GetParam();
  auto result = pam_check_password(test::PAM_TEST_SERVICE, current_user_name(), c.password);
  EXPECT_EQ(result.kind, c.expected) << result.description;
  if (c.expected == PamCheckResult::Kind::Approved) {
    EXPECT_EQ(result.description, "");
  } else {
    EXPECT_NE(result.description, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PamPassword,
    ::testing::Values(PasswordCase{"right", RIGHT_PASSWORD, PamCheckResult::Kind::Approved},
                      PasswordCase{"wrong", "wrong password", PamCheckResult::Kind::Failed},
                      PasswordCase{"empty", "", PamCheckResult::Kind::Failed},
                      PasswordCase{"prefix", "correct horse", PamCheckResult::Kind::Failed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PamCheck, AnotherUserIsRefused) {
  auto result = pam_check_password(test::PAM_TEST_SERVICE, "orrimel-nobody", RIGHT_PASSWORD);
  EXPECT_EQ(result.kind, PamCheckResult::Kind::Failed);
}

TEST(PamCheck, MissingServiceIsUnavailable) {
  EXPECT_NE(pam_unavailable_reason("orrimel-no-such-service"), "");
  auto result = pam_check_password("orrimel-no-such-service", current_user_name(), RIGHT_PASSWORD);
  EXPECT_EQ(result.kind, PamCheckResult::Kind::Unavailable) << result.description;
  EXPECT_NE(result.description, "");
}

}  // namespace
}  // namespace orrimel
