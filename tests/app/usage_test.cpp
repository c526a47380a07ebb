/*
 * Passes the text from ProgramUsage to the support folder's check for help texts.
 */
#include <gtest/gtest.h>

#include "app/entry.h"
#include "tests/support/help_text.h"

namespace vostrel::testing {
namespace {

TEST(UsageTest, TheWindowsHelpFitsEightyColumnsInEnglish) { ExpectAHelpText(ProgramUsage()); }

}  // namespace
}  // namespace vostrel::testing
