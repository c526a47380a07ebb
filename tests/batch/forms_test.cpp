/*
 * Pins down how a computed table is written out: as C arrays of integers or reals, as assembler
 * data or as raw bytes, along with the name checks, shell quoting and range tests around them. The
 * tests fill a TableEntries by hand, pass it to a formatter and mostly compare the complete text,
 * so even a changed space or line break fails. Several tests keep altering one entries object, so
 * an expectation depends on the fields set before it, and moving statements changes what is
 * tested.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "batch/forms.h"

namespace vostrel::testing {
namespace {

// An underscore before a small letter passes, while one before a capital, or two in a row, is
// refused. In the same way uint8 is free, but uint8_t belongs to <stdint.h>. Each bad name must
// give its own reason, not just fail.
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

// The header around the entries, for a name t and the command "vostrel-batch x".
std::string Header(std::string_view array, std::string_view guard = "T_H", std::string_view includes = "#include <stdint.h>\n") {
  // The includes and the array must bring their own final newlines, as the next part follows
  // directly. An empty includes gives the header of a real table, which uses no <stdint.h> type.
  return "/* made by vostrel-batch " VOSTREL_VERSION ": vostrel-batch x */\n#ifndef " + std::string(guard) +
         "\n#define " + std::string(guard) + "\n" + std::string(includes) + std::string(array) + "#endif /* " +
         std::string(guard) + " */\n";
}

TEST(CArrayTextTest, EntriesAreLiteralsOfTheValuesInTheTablesLines) {
  TableEntries entries;
  entries.Values = {0x80, 0x0C, 0xF4, 0x00, 0x7F};
  // Line ends are running counts of entries, not line lengths: the cuts fall after the second and
  // the fourth entry, and the fifth makes up the last line.
  entries.LineEnds = {2, 4};
  const ArrayHead head{"t", "vostrel-batch x", "", {}};
  EXPECT_EQ(CArrayText(entries, head), Header("static const uint8_t t[5] = {\n"
                                              "    0x80, 0x0C,\n"
                                              "    0xF4, 0x00,\n"
                                              "    0x7F\n"
                                              "};\n"));
  // The stored bits stay as they are and only their reading changes: 0xF4 is 244, and signed it is
  // 244 - 256 = -12.
  entries.Signed = true;
  entries.Decimal = true;
  entries.LineEnds = {5};  // the cut after the last entry ends the array's last line
  EXPECT_EQ(CArrayText(entries, head), Header("static const int8_t t[5] = {\n    -128, 12, -12, 0, 127\n};\n"));
  // The most negative word is an int where int has 16 bits, and so is every other entry.
  entries.Values = {0x8000, 0xFFF4, 0x7FFF, 0x8001};
  entries.Word = true;
  entries.Decimal = false;
  entries.LineEnds = {1, 2, 3, 4};
  // C has no negative literals: -32768 would negate 32768, which a 16-bit int cannot hold, hence
  // the subtraction. The other negatives are a sign and a magnitude padded to four digits: 0xFFF4
  // is 65524 - 65536 = -12, so -0x000C.
  EXPECT_EQ(CArrayText(entries, head),
            Header("static const int16_t t[4] = {\n    (-0x7FFF - 1),\n    -0x000C,\n    0x7FFF,\n    -0x7FFF\n};\n"));
  entries.Decimal = true;
  EXPECT_EQ(CArrayText(entries, head),
            Header("static const int16_t t[4] = {\n    (-32767 - 1),\n    -12,\n    32767,\n    -32767\n};\n"));
  entries.Signed = false;
  EXPECT_EQ(CArrayText(entries, head),
            Header("static const uint16_t t[4] = {\n    32768,\n    65524,\n    32767,\n    32769\n};\n"));
}

TEST(CArrayTextTest, GuardAttributeAndIncludes) {
  TableEntries entries;
  entries.Values = {1};
  const std::vector<std::string> includes{"avr/pgmspace.h", "my lib.h"};
  EXPECT_EQ(CArrayText(entries, {"lut_2", "vostrel-batch x", "PROGMEM", includes}),
            Header("static const uint8_t lut_2[1] PROGMEM = {\n    0x01\n};\n", "LUT_2_H",
                   "#include <stdint.h>\n#include <avr/pgmspace.h>\n#include <my lib.h>\n"));
  // No guard begins with an underscore or holds two in a row: those are the compiler's.
  const struct {
    std::string_view Name, Guard;
  } guards[] = {{"sine", "SINE_H"}, {"Wave", "WAVE_H"}, {"_lut", "LUT_H"}, {"lut_", "LUT_H"}, {"a_b_", "A_B_H"}};
  // Underscores at either end of the name are dropped before _H is added; otherwise lut_ would
  // give LUT__H.
  for (const auto& c : guards) {
    const std::string text = CArrayText(entries, {c.Name, "vostrel-batch x", "", {}});
    // The line break after each guard makes it match to its end, so a longer guard that merely
    // starts the same way fails.
    EXPECT_NE(text.find("\n#ifndef " + std::string(c.Guard) + "\n#define " + std::string(c.Guard) + "\n"),
              std::string::npos)
        << c.Name;
  }
}

// The values themselves: literals that read back as the very double, or as
// the nearest float; beyond float's range the largest float, counted.
TEST(RealArrayTextTest, LiteralsReadBackExactly) {
  TableEntries entries;
  // The array's size comes from Reals, as Values stays empty. 3.0 keeps its point so that the
  // literal is a double, and 4.9e-324, the smallest positive double, is written with the fewest
  // digits that read back as it.
  entries.Reals = {0.0, -0.0, 3.0, 0.1, -2.5e-300, 1e21, 0.1 + 0.2, 4.9e-324};
  entries.LineEnds = {4};
  // Starts at a wrong count, so that the 0 expected below shows the call has set it.
  std::size_t clamped = 99;
  const ArrayHead head{"t", "vostrel-batch x", "", {}};
  EXPECT_EQ(RealArrayText(entries, head, false, clamped),
            Header("static const double t[8] = {\n"
                   "    0.0, -0.0, 3.0, 0.1,\n"
                   "    -2.5e-300, 1e+21, 0.30000000000000004, 5e-324\n"
                   "};\n",
                   "T_H", ""));
  EXPECT_EQ(clamped, 0u);
  // The largest float and a quarter step, which rounds to it; and half a step, which would be infinite.
  entries.Reals = {0.1, 16777217.0, 0x1.fffffe8p127, 0x1.ffffffp127, -1e300, 1e-50};
  entries.LineEnds = {};
  EXPECT_EQ(RealArrayText(entries, head, true, clamped),
            Header("static const float t[6] = {\n"
                   "    0.1f, 16777216.0f, 3.4028235e+38f, 3.4028235e+38f, -3.4028235e+38f, 0.0f\n"
                   "};\n",
                   "T_H", ""));
  // The two are the half step and -1e300. The quarter step reaches the largest float by rounding
  // alone, and 1e-50 turning into zero is not counted.
  EXPECT_EQ(clamped, 2u);
  EXPECT_EQ(FloatRangeText(), "-3.4028235e+38..3.4028235e+38");
}

TEST(AsmTextTest, DataDirectivesOfEachAssembler) {
  TableEntries entries;
  entries.Values = {0x80, 0x0C, 0xF4};
  entries.LineEnds = {2};
  EXPECT_EQ(AsmText(entries, "lut", "vostrel-batch x", AsmSyntax::Gas),
            "/* made by vostrel-batch " VOSTREL_VERSION ": vostrel-batch x */\n"
            "lut:\n    .byte 0x80, 0x0C\n    .byte 0xF4\n");
  entries.Signed = true;
  EXPECT_EQ(AsmText(entries, "lut", "vostrel-batch x", AsmSyntax::Nasm),
            "; made by vostrel-batch " VOSTREL_VERSION ": vostrel-batch x\n"
            "lut:\n    db -0x80, 0x0C\n    db -0x0C\n");
  // ca65 takes no negative data: its signed entries stay two's complement.
  EXPECT_EQ(AsmText(entries, "lut", "vostrel-batch x", AsmSyntax::Ca65),
            "; made by vostrel-batch " VOSTREL_VERSION ": vostrel-batch x\n"
            "lut:\n    .byte $80, $0C\n    .byte $F4\n");
  // Signed is still set from above, so 0x8000 reads as 32768 - 65536 = -32768 for Gas and Nasm,
  // but as 32768 for Ca65. Assembler data takes the plain -32768, without the subtraction of the C
  // arrays.
  entries.Values = {0x8000, 0xFFFF};
  entries.Word = true;
  entries.Decimal = true;
  entries.LineEnds = {};
  EXPECT_TRUE(AsmText(entries, "w", "x", AsmSyntax::Gas).ends_with("w:\n    .2byte -32768, -1\n"));
  EXPECT_TRUE(AsmText(entries, "w", "x", AsmSyntax::Nasm).ends_with("w:\n    dw -32768, -1\n"));
  EXPECT_TRUE(AsmText(entries, "w", "x", AsmSyntax::Ca65).ends_with("w:\n    .word 32768, 65535\n"));
  entries.Values = {};
  EXPECT_TRUE(AsmText(entries, "w", "x", AsmSyntax::Gas).ends_with("*/\nw:\n"));  // a label alone
  EXPECT_EQ(AsmLabelProblem("lut_1"), "");
  EXPECT_EQ(AsmLabelProblem("1lut"), "\"1lut\" is not a label: a letter or _, then letters, digits and _");
  EXPECT_NE(AsmLabelProblem("a.b"), "");
}

// A value is clamped when, rounded as the table rounds it, it lies outside
// the entries' range.
TEST(ClampTest, RoundedValuesOutsideTheRange) {
  // A half goes up at both ends of a range: -128.5 becomes -128 and is kept, while 127.5 becomes
  // 128 and is clamped.
  const struct {
    bool Word, Signed;
    std::string Range;
    std::vector<double> Kept, Clamped;
  } cases[] = {
      {false, false, "0..255", {0, -0.5, 0.4, 255, 255.4}, {-0.6, 255.5, 256, -1e300}},
      {true, false, "0..65535", {65535.5 - 1, 0}, {65535.5, -1}},
      {false, true, "-128..127", {-128.5, 127.4, -0.4}, {-128.6, 127.5}},
      {true, true, "-32768..32767", {-32768.5, 32767}, {-32769, 32767.5}},
  };
  for (const auto& c : cases) {
    // No values are filled in: the range follows from Word and Signed alone.
    TableEntries entries;
    entries.Word = c.Word;
    entries.Signed = c.Signed;
    EXPECT_EQ(RangeText(entries), c.Range);
    for (const double value : c.Kept) EXPECT_FALSE(Clamps(entries, value)) << c.Range << " " << value;
    for (const double value : c.Clamped) EXPECT_TRUE(Clamps(entries, value)) << c.Range << " " << value;
  }
}

TEST(BinaryBytesTest, ByteOrTwoLittleEndian) {
  TableEntries entries;
  entries.Values = {0x80, 0xF4};
  EXPECT_EQ(BinaryBytes(entries), std::string("\x80\xF4", 2));
  entries.Values = {0x1234, 0xFFF4, 0};
  entries.Word = true;
  // The explicit length is needed for the last entry: without it the expected string would stop at
  // the first zero byte, after four of the six. The low byte comes first, so 0x1234 gives 34 12.
  EXPECT_EQ(BinaryBytes(entries), std::string("\x34\x12\xF4\xFF\x00\x00", 6));
}

}  // namespace
}  // namespace vostrel::testing
