/*
 * Pins down, as exact strings, how a table's entries become C source or raw bytes, and the checks
 * and quoting that go with them. CArrayText turns entries, an array name and the command that made
 * them into a small C file, with the command inside its opening comment. The name check keeps that
 * file compilable, and the quoting keeps an argument from closing the comment early. The tests
 * change one set of entries step by step, so each expectation depends on the fields set before it.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/batch_forms.h"

namespace vostrel::testing {
namespace {

// A name has to fit the identifier rule and also clash with nothing the generated file or its
// includer may see. So uint8 passes, while uint8_t, which the included header declares, does not.
TEST(CArrayNameTest, OnlyAnIdentifierNothingElseClaims) {
  const struct {
    std::string_view Name;
    std::string Problem;  // empty: the name is good
  } cases[] = {
      {"sine", ""},
      {"_lut", ""},
      {"Lut_2", ""},
      {"uint8", ""},
      {"", "\"\" is not a C identifier"},
      {"2lut", "\"2lut\" is not a C identifier"},
      {"sine-table", "\"sine-table\" is not a C identifier"},
      {"таблица", "\"таблица\" is not a C identifier"},
      {"int", "\"int\" is a C or C++ keyword"},
      {"class", "\"class\" is a C or C++ keyword"},
      {"xor", "\"xor\" is a C or C++ keyword"},
      {"restrict", "\"restrict\" is a C or C++ keyword"},
      {"_Bool", "\"_Bool\" is reserved to the compiler"},
      {"a__b", "\"a__b\" is reserved to the compiler"},
      {"uint8_t", "\"uint8_t\" is a name <stdint.h> declares or reserves"},
      {"int_fast8_t", "\"int_fast8_t\" is a name <stdint.h> declares or reserves"},
      {"INT8_MAX", "\"INT8_MAX\" is a name <stdint.h> declares or reserves"},
      {"UINT16_C", "\"UINT16_C\" is a name <stdint.h> declares or reserves"},
      {"SIZE_MAX", "\"SIZE_MAX\" is a name <stdint.h> declares or reserves"},
      {"main", "\"main\" is the program's entry point"},
      {"NULL", "\"NULL\" is a name the C library's headers declare"},
      {"size_t", "\"size_t\" is a name the C library's headers declare"},
  };
  for (const auto& c : cases) EXPECT_EQ(CArrayNameProblem(c.Name), c.Problem) << c.Name;
}

TEST(ShellWordTest, QuotesWhatTheShellWouldChangeAndNeverEndsTheComment) {
  const struct {
    std::string_view Argument;
    std::string Word;
  } cases[] = {
      {"--count", "--count"},
      {"-1.5e3", "-1.5e3"},
      {"", "''"},
      {"K*sin(X) + K", "'K*sin(X) + K'"},
      {"it's", "'it'\\''s'"},
      {"$HOME", "'$HOME'"},
      {"2*/3", "'2*'/'3'"},
      {"ч", "'ч'"},
      {"1\r\n+1", "$'1\\x0D\\x0A+1'"},
      {"a'\\*/\t", "$'a\\'\\\\*\\x2F\\x09'"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShellWord(c.Argument), c.Word) << c.Argument;
}

TEST(CArrayTextTest, EntriesAreLiteralsOfTheValuesInTheTablesLines) {
  TableEntries entries;
  // Values hold bit patterns without a sign; Signed and Word decide later how they read. LineEnds
  // counts the entries before each line end, so {2, 4} cuts five entries into 2, 2 and 1.
  entries.Values = {0x80, 0x0C, 0xF4, 0x00, 0x7F};
  entries.LineEnds = {2, 4};
  const std::string head = "/* made by vostrel-batch " VOSTREL_VERSION ": vostrel-batch x */\n#include <stdint.h>\n";
  EXPECT_EQ(CArrayText(entries, "t", "vostrel-batch x"), head +
                                                          "static const uint8_t t[5] = {\n"
                                                          "    0x80, 0x0C,\n"
                                                          "    0xF4, 0x00,\n"
                                                          "    0x7F\n"
                                                          "};\n");
  // The same patterns now read as two's complement: 0x80 gives 128 - 256 = -128, and 0xF4 gives
  // 244 - 256 = -12.
  entries.Signed = true;
  entries.Decimal = true;
  entries.LineEnds = {5};  // the cut after the last entry ends the array's last line
  EXPECT_EQ(CArrayText(entries, "t", "vostrel-batch x"),
            head + "static const int8_t t[5] = {\n    -128, 12, -12, 0, 127\n};\n");
  // With Word the sign is bit 15, and a negative hexadecimal entry is a minus sign and its
  // magnitude: 0x10000 - 0xFFF4 = 0x000C.
  entries.Values = {0x8000, 0xFFF4, 0x7FFF};
  entries.Word = true;
  entries.Decimal = false;
  entries.LineEnds = {1, 2, 3};
  EXPECT_EQ(CArrayText(entries, "t", "vostrel-batch x"),
            head + "static const int16_t t[3] = {\n    -0x8000,\n    -0x000C,\n    0x7FFF\n};\n");
  entries.Signed = false;
  entries.Decimal = true;
  EXPECT_EQ(CArrayText(entries, "t", "vostrel-batch x"),
            head + "static const uint16_t t[3] = {\n    32768,\n    65524,\n    32767\n};\n");
}

TEST(BinaryBytesTest, ByteOrTwoLittleEndian) {
  TableEntries entries;
  entries.Values = {0x80, 0xF4};
  EXPECT_EQ(BinaryBytes(entries), std::string("\x80\xF4", 2));
  // The low byte comes first, so 0x1234 becomes 34 12. The expected string needs its length of 6,
  // as its zero bytes would otherwise end it early.
  entries.Values = {0x1234, 0xFFF4, 0};
  entries.Word = true;
  EXPECT_EQ(BinaryBytes(entries), std::string("\x34\x12\xF4\xFF\x00\x00", 6));
}

}  // namespace
}  // namespace vostrel::testing
