#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace vostrel::testing {

// The lines of a text that ends with a line feed.
inline std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// A --help text fits a terminal of 80 columns (a column holds a character,
// not a byte), holds no tab, ends with a line feed, and is English: the
// programs speak English under every locale but Russian, and their help is
// the same under all.
inline void ExpectAHelpText(std::string_view text) {
  ASSERT_TRUE(text.ends_with('\n'));
  for (const std::string_view line : Lines(text)) {
    const auto columns =
        std::count_if(line.begin(), line.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    EXPECT_LE(columns, 79) << line;
    EXPECT_EQ(line.find('\t'), std::string_view::npos) << line;
  }
  EXPECT_TRUE(std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) << text;
}

}  // namespace vostrel::testing
