/*
 * Checks the starting locale, one known message, and that an unknown key returns itself.
 */
#include <gtest/gtest.h>

#include "app/messages.h"

namespace orrimel {
namespace {

TEST(Messages, LockedBeforeAnyLocale) {
  EXPECT_EQ(current_locale(), "en-GB");
  EXPECT_EQ(translate("locked"), "Orrimel is locked.");
  EXPECT_EQ(translate("no.suchKey"), "no.suchKey");
}

}  // namespace
}  // namespace orrimel
