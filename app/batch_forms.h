#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vostrel {

// The table as the markup group made it: each entry as the integer the
// table holds (two's complement for a signed table), and where its lines
// were cut.
struct TableEntries {
  std::vector<std::uint16_t> Values;
  // After how many entries each line of the table ended, in order.
  std::vector<std::size_t> LineEnds;
  bool Word = false;    // 0..65535, else 0..255
  bool Signed = false;  // the values are two's complement
  bool Decimal = false;
};

// Why name cannot name the C array (not an identifier, a C or C++ keyword,
// reserved, or a name <stdint.h> declares), else empty.
std::string CArrayNameProblem(std::string_view name);

// One argument as the shell reads it back, and as a C block comment holds
// it: bare when it holds only characters the shell leaves alone, else
// quoted; "*/" never appears.
std::string ShellWord(std::string_view argument);

// A complete C declaration of the entries, which compiles as C and C++:
// a comment naming the command, the include, and the array, whose element
// type follows the width and the sign. Each entry is a C literal of its
// value (a signed entry back from two's complement): 0x80 or -0x0C, 128
// or -12. The lines are cut where the table cut its lines. LF line ends.
std::string CArrayText(const TableEntries& entries, std::string_view name, std::string_view command);

// The entries as raw bytes: one a byte, or two little-endian for words.
std::string BinaryBytes(const TableEntries& entries);

}  // namespace vostrel
