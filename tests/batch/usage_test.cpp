#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "batch/options.h"
#include "tests/support/help_text.h"

namespace vostrel::testing {
namespace {

TEST(UsageTest, TheBatchHelpFitsEightyColumnsInEnglish) { ExpectAHelpText(BatchUsage()); }

// Every option the batch tool's --help lists is one it knows, and the
// lists name the long and short forms.
TEST(UsageTest, TheBatchToolKnowsEveryOptionItsHelpLists) {
  std::vector<std::string> listed;
  for (const std::string_view line : Lines(BatchUsage())) {
    if (!line.starts_with("  -")) continue;
    // The options stand before the two blanks that start their description.
    std::istringstream words{std::string(line.substr(0, line.find("  ", 2)))};
    for (std::string word; words >> word;)
      if (word.starts_with('-')) listed.push_back(word.substr(0, word.find(',')));
  }
  for (const std::string_view expected : {"-o", "--output", "-h", "--help", "--version", "--per-line", "--dec"})
    EXPECT_NE(std::ranges::find(listed, expected), listed.end()) << expected;
  for (const std::string& option : listed) {
    const std::string error = ParseBatchArguments({option, "x"}).Error;
    EXPECT_FALSE(error.starts_with("unknown option")) << error;
  }
}

}  // namespace
}  // namespace vostrel::testing
