#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vostrel {

// The table as the markup group made it: each entry as the integer the
// table holds (two's complement for a signed table), and where its lines
// were cut.
struct TableEntries {
  std::vector<std::uint16_t> Values;
  // For an array of the values themselves: each as the formula computed
  // it, before the table clamped it.
  std::vector<double> Reals;
  // After how many entries each line of the table ended, in order.
  std::vector<std::size_t> LineEnds;
  bool Word = false;    // 0..65535, else 0..255
  bool Signed = false;  // the values are two's complement
  bool Decimal = false;
  // How many values lay outside the entries' range and were clamped to it.
  std::size_t Clamped = 0;
};

// The range a table's entries mean, as "0..255" or "-32768..32767".
std::string RangeText(const TableEntries& entries);

// Whether the table clamps value, once rounded to an integer (halves to
// the even neighbour, as the table rounds), to its entries' range.
bool Clamps(const TableEntries& entries, double value);

// Why name cannot name the C array (not an identifier, a C or C++ keyword,
// reserved, or a name <stdint.h> declares), else empty.
std::string CArrayNameProblem(std::string_view name);

// Why name cannot label assembler data (not an identifier), else empty.
std::string AsmLabelProblem(std::string_view name);

// One argument as the shell reads it back, and as a C block comment holds
// it: bare when it holds only characters the shell leaves alone, else
// quoted; "*/" never appears.
std::string ShellWord(std::string_view argument);

// What a C array's text is made of besides its entries.
struct ArrayHead {
  std::string_view Name;
  std::string_view Command;    // the command that makes it again, for its first comment
  std::string_view Attribute;  // between the declarator and "=", when not empty
  std::span<const std::string> Includes;  // included after <stdint.h>
};

// A complete C header of the entries, which compiles as C and C++ for
// every int width from 16 bits: a comment naming the command, an include
// guard of the name, the includes, and the array, whose element type
// follows the width and the sign. Each entry is a C literal of its value (a
// signed entry back from two's complement): 0x80 or -0x0C, 128 or -12, and
// the most negative word (-0x7FFF - 1), since 0x8000 and 32768 are
// unsigned or long where int has 16 bits. The lines are cut where the
// table cut its lines. LF line ends.
std::string CArrayText(const TableEntries& entries, const ArrayHead& head);

// The same header for the values themselves, as an array of double, or of
// float: each literal reads back as the very double, or as the nearest
// float. A value beyond float's range is clamped to its largest finite
// value, and counted in clamped.
std::string RealArrayText(const TableEntries& entries, const ArrayHead& head, bool asFloat, std::size_t& clamped);

// float's range, as RangeText gives a range.
std::string FloatRangeText();

// The assemblers whose data directives the entries can take.
enum class AsmSyntax { Gas, Nasm, Ca65 };

// The entries as assembler data: a comment naming the command, the label,
// and a data directive for each of the table's lines, bytes or 16-bit
// words in the target's order (GNU as .byte and .2byte, nasm db and dw,
// ca65 .byte and .word), entries separated by ", ". No section and no
// alignment: the text goes where it is included. ca65 takes only
// 0..255 and 0..65535, so its signed entries are written as two's
// complement; the others write them as the C array does. LF line ends.
std::string AsmText(const TableEntries& entries, std::string_view label, std::string_view command, AsmSyntax syntax);

// The entries as raw bytes: one a byte, or two little-endian for words.
std::string BinaryBytes(const TableEntries& entries);

}  // namespace vostrel
