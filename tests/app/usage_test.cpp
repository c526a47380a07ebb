#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "batch/options.h"
#include "app/entry.h"

namespace vostrel::testing {
namespace {

// The lines of a text that ends with a line feed.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Both --help texts fit a terminal of 80 columns. A column holds a
// character, not a byte: the Cyrillic letters take two bytes each.
TEST(UsageTest, HelpTextsFitEightyColumns) {
  for (const std::string_view text : {BatchUsage(), ProgramUsage()}) {
    ASSERT_TRUE(text.ends_with('\n'));
    for (const std::string_view line : Lines(text)) {
      const auto columns =
          std::count_if(line.begin(), line.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
      EXPECT_LE(columns, 79) << line;
      EXPECT_EQ(line.find('\t'), std::string_view::npos) << line;
    }
  }
}

// The programs speak English under every locale but Russian, and their
// help is the same under all: it holds no Russian.
TEST(UsageTest, TheHelpTextsAreEnglish) {
  for (const std::string_view text : {BatchUsage(), ProgramUsage()})
    EXPECT_TRUE(std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) << text;
}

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
