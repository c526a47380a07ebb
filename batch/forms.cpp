#include "batch/forms.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

#include "text/convertor_ex.h"

namespace vostrel {

namespace {

// The keywords of C (to C23) and C++ (to C++20), the alternative operator
// spellings among them.
constexpr std::string_view kKeywords[] = {
    "alignas",   "alignof",      "and",           "and_eq",     "asm",          "auto",       "bitand",
    "bitor",     "bool",         "break",         "case",       "catch",        "char",       "char8_t",
    "char16_t",  "char32_t",     "class",         "compl",      "concept",      "const",      "const_cast",
    "consteval", "constexpr",    "constinit",     "continue",   "co_await",     "co_return",  "co_yield",
    "decltype",  "default",      "delete",        "do",         "double",       "dynamic_cast", "else",
    "enum",      "explicit",     "export",        "extern",     "false",        "float",      "for",
    "friend",    "goto",         "if",            "inline",     "int",          "long",       "mutable",
    "namespace", "new",          "noexcept",      "not",        "not_eq",       "nullptr",    "operator",
    "or",        "or_eq",        "private",       "protected",  "public",       "register",   "reinterpret_cast",
    "requires",  "restrict",     "return",        "short",      "signed",       "sizeof",     "static",
    "static_assert", "static_cast", "struct",     "switch",     "template",     "this",       "thread_local",
    "throw",     "true",         "try",           "typedef",    "typeid",       "typename",   "typeof",
    "typeof_unqual", "union",    "unsigned",      "using",      "virtual",      "void",       "volatile",
    "wchar_t",   "while",        "xor",           "xor_eq",
};

// The macros <stdint.h> defines that no pattern below covers.
constexpr std::string_view kStdintMacros[] = {
    "PTRDIFF_MIN", "PTRDIFF_MAX", "PTRDIFF_WIDTH", "SIG_ATOMIC_MIN", "SIG_ATOMIC_MAX", "SIG_ATOMIC_WIDTH",
    "SIZE_MAX",    "SIZE_WIDTH",  "WCHAR_MIN",     "WCHAR_MAX",      "WCHAR_WIDTH",    "WINT_MIN",
    "WINT_MAX",    "WINT_WIDTH",
};

// Names the C library's common headers declare, which a file that includes
// the array's beside them cannot take again.
constexpr std::string_view kLibraryNames[] = {
    "NULL", "size_t", "ptrdiff_t", "max_align_t", "nullptr_t", "wint_t", "offsetof",
};

bool Letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

// Characters the shell takes as they are, anywhere in a word.
bool Plain(char c) {
  return Letter(c) || Digit(c) || std::string_view("%+,-./:=@^").find(c) != std::string_view::npos;
}

bool Control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// The value an entry means: a signed one back from two's complement.
int Meaning(const TableEntries& entries, std::uint16_t stored) {
  const int value = stored;
  if (!entries.Signed) return value;
  const int range = entries.Word ? 65536 : 256;
  return value >= range / 2 ? value - range : value;
}

int Lowest(const TableEntries& entries) { return entries.Signed ? (entries.Word ? -32768 : -128) : 0; }
int Highest(const TableEntries& entries) {
  return entries.Signed ? (entries.Word ? 32767 : 127) : (entries.Word ? 65535 : 255);
}

// An entry as an integer literal: signed (the value it means) or as stored,
// in hexadecimal of the entry's width after hexPrefix, or in decimal.
std::string Literal(const TableEntries& entries, std::uint16_t stored, bool asStored, std::string_view hexPrefix) {
  const int value = asStored ? stored : Meaning(entries, stored);
  const std::string sign = value < 0 ? "-" : "";
  const auto magnitude = static_cast<unsigned>(value < 0 ? -value : value);
  if (entries.Decimal) return sign + std::to_string(magnitude);
  return sign + std::string(hexPrefix) + HexDigits(magnitude, entries.Word ? 4 : 2).str();
}

// An entry as a C literal of its value, of type int for every int width
// from 16 bits: the most negative word is no negated 0x8000 or 32768.
std::string CLiteral(const TableEntries& entries, std::uint16_t stored) {
  if (entries.Word && Meaning(entries, stored) == -32768) return entries.Decimal ? "(-32767 - 1)" : "(-0x7FFF - 1)";
  return Literal(entries, stored, false, "0x");
}

// The shortest literal that reads back as value: with a point or an
// exponent, so that it is no integer, and for float with its suffix.
template <class Real>
std::string RealLiteral(Real value) {
  char text[64];
  std::string literal(text, std::to_chars(std::begin(text), std::end(text), value).ptr);
  if (literal.find_first_of(".e") == std::string::npos) literal += ".0";
  if constexpr (std::is_same_v<Real, float>) literal += 'f';
  return literal;
}

// The lines of the entries, each begun by start: literal(i) for the i-th
// entry, ", " between entries and between, each line ended by end.
template <class LiteralOf>
void AppendLines(std::string& text, std::size_t count, const std::vector<std::size_t>& lineEnds,
                 std::string_view start, std::string_view end, LiteralOf literal) {
  auto lineEnd = lineEnds.begin();
  for (std::size_t i = 0; i < count; ++i) {
    const bool lineStarts = i == 0 || (lineEnd != lineEnds.end() && *lineEnd == i);
    if (lineStarts && i > 0) {
      text += end;
      ++lineEnd;
    }
    if (lineStarts) {
      text += start;
    } else {
      text += ", ";
    }
    text += literal(i);
  }
  if (count > 0) text += '\n';
}

// The include guard of a name: upper case and "_H", no leading or double
// underscore, which are the compiler's.
std::string GuardOf(std::string_view name) {
  std::string guard;
  for (const char c : std::string(name) + "_H") {
    if (c == '_' && (guard.empty() || guard.back() == '_')) continue;
    guard += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return guard;
}

// A C header around the entries' lines.
template <class LiteralOf>
std::string HeaderText(const ArrayHead& head, std::string_view type, bool stdint, std::size_t count,
                       const std::vector<std::size_t>& lineEnds, LiteralOf literal) {
  const std::string guard = GuardOf(head.Name);
  std::string text = "/* made by vostrel-batch " VOSTREL_VERSION ": " + std::string(head.Command) + " */\n#ifndef " +
                     guard + "\n#define " + guard + "\n";
  if (stdint) text += "#include <stdint.h>\n";
  for (const std::string& header : head.Includes) text += "#include <" + header + ">\n";
  text += "static const " + std::string(type) + " " + std::string(head.Name) + "[" + std::to_string(count) + "]";
  if (!head.Attribute.empty()) text += " " + std::string(head.Attribute);
  text += " = {\n";
  AppendLines(text, count, lineEnds, "    ", ",\n", literal);
  return text + "};\n#endif /* " + guard + " */\n";
}

}  // namespace

std::string CArrayNameProblem(std::string_view name) {
  const std::string quoted = "\"" + std::string(name) + "\"";
  if (name.empty() || !Letter(name[0]) || !std::ranges::all_of(name, [](char c) { return Letter(c) || Digit(c); }))
    return quoted + " is not a C identifier";
  if (std::ranges::find(kKeywords, name) != std::end(kKeywords)) return quoted + " is a C or C++ keyword";
  if ((name[0] == '_' && name.size() > 1 && (name[1] == '_' || (name[1] >= 'A' && name[1] <= 'Z'))) ||
      name.find("__") != std::string_view::npos)
    return quoted + " is reserved to the compiler";
  const bool stdintType = (name.starts_with("int") || name.starts_with("uint")) && name.ends_with("_t");
  const bool stdintMacro =
      (name.starts_with("INT") || name.starts_with("UINT")) &&
      (name.ends_with("_MAX") || name.ends_with("_MIN") || name.ends_with("_WIDTH") || name.ends_with("_C"));
  if (stdintType || stdintMacro || std::ranges::find(kStdintMacros, name) != std::end(kStdintMacros))
    return quoted + " is a name <stdint.h> declares or reserves";
  if (name == "main") return quoted + " is the program's entry point";
  if (std::ranges::find(kLibraryNames, name) != std::end(kLibraryNames))
    return quoted + " is a name the C library's headers declare";
  return {};
}

std::string AsmLabelProblem(std::string_view name) {
  if (name.empty() || !Letter(name[0]) || !std::ranges::all_of(name, [](char c) { return Letter(c) || Digit(c); }))
    return "\"" + std::string(name) + "\" is not a label: a letter or _, then letters, digits and _";
  return {};
}

std::string RangeText(const TableEntries& entries) {
  return std::to_string(Lowest(entries)) + ".." + std::to_string(Highest(entries));
}

bool Clamps(const TableEntries& entries, double value) {
  const double rounded = std::nearbyint(value);
  return !(rounded >= Lowest(entries) && rounded <= Highest(entries));
}

std::string FloatRangeText() {
  const std::string largest = RealLiteral(std::numeric_limits<float>::max());
  const std::string digits = largest.substr(0, largest.size() - 1);  // without the suffix
  return "-" + digits + ".." + digits;
}

std::string ShellWord(std::string_view argument) {
  if (!argument.empty() && std::ranges::all_of(argument, Plain)) return std::string(argument);
  std::string word;
  if (std::ranges::none_of(argument, Control)) {
    // Single quotes, closed around a quote and around the "/" of "*/".
    word = "'";
    for (std::size_t i = 0; i < argument.size(); ++i) {
      if (argument[i] == '\'') {
        word += "'\\''";
      } else if (argument[i] == '/' && i > 0 && argument[i - 1] == '*') {
        word += "'/'";
      } else {
        word += argument[i];
      }
    }
    return word + "'";
  }
  // Control characters, which would break the comment's lines: $'...' with escapes.
  word = "$'";
  for (std::size_t i = 0; i < argument.size(); ++i) {
    const char c = argument[i];
    if (c == '\'' || c == '\\') {
      word += {'\\', c};
    } else if (Control(c) || (c == '/' && i > 0 && argument[i - 1] == '*')) {
      word += "\\x" + HexDigits(static_cast<unsigned char>(c), 2).str();
    } else {
      word += c;
    }
  }
  return word + "'";
}

std::string CArrayText(const TableEntries& entries, const ArrayHead& head) {
  const char* type = entries.Word ? (entries.Signed ? "int16_t" : "uint16_t") : (entries.Signed ? "int8_t" : "uint8_t");
  return HeaderText(head, type, true, entries.Values.size(), entries.LineEnds,
                    [&entries](std::size_t i) { return CLiteral(entries, entries.Values[i]); });
}

std::string RealArrayText(const TableEntries& entries, const ArrayHead& head, bool asFloat, std::size_t& clamped) {
  clamped = 0;
  if (!asFloat) {
    return HeaderText(head, "double", false, entries.Reals.size(), entries.LineEnds,
                      [&entries](std::size_t i) { return RealLiteral(entries.Reals[i]); });
  }
  // From half a step beyond the largest float on, the nearest float is
  // infinite, which C has no literal for.
  constexpr float kLargest = std::numeric_limits<float>::max();
  constexpr double kInfinite = static_cast<double>(kLargest) + 0x1p103;
  return HeaderText(head, "float", false, entries.Reals.size(), entries.LineEnds, [&](std::size_t i) {
    const double value = entries.Reals[i];
    if (std::abs(value) < kInfinite) return RealLiteral(static_cast<float>(value));
    ++clamped;
    return RealLiteral(std::copysign(kLargest, static_cast<float>(value)));
  });
}

std::string AsmText(const TableEntries& entries, std::string_view label, std::string_view command, AsmSyntax syntax) {
  const std::string header = "made by vostrel-batch " VOSTREL_VERSION ": " + std::string(command);
  std::string text = syntax == AsmSyntax::Gas ? "/* " + header + " */\n" : "; " + header + "\n";
  text += std::string(label) + ":\n";
  static constexpr std::string_view kDirectives[][2] = {
      {".byte ", ".2byte "}, {"db ", "dw "}, {".byte ", ".word "}};
  const std::string start = "    " + std::string(kDirectives[static_cast<int>(syntax)][entries.Word ? 1 : 0]);
  const bool ca65 = syntax == AsmSyntax::Ca65;
  AppendLines(text, entries.Values.size(), entries.LineEnds, start, "\n", [&](std::size_t i) {
    return Literal(entries, entries.Values[i], ca65, ca65 ? "$" : "0x");
  });
  return text;
}

std::string BinaryBytes(const TableEntries& entries) {
  std::string bytes;
  bytes.reserve(entries.Values.size() * (entries.Word ? 2 : 1));
  for (const std::uint16_t value : entries.Values) {
    bytes += static_cast<char>(value & 0xFF);
    if (entries.Word) bytes += static_cast<char>(value >> 8);
  }
  return bytes;
}

}  // namespace vostrel
