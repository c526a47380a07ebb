/*
 * Turns a finished table's entries into output: C source text with a literal for each entry, or
 * raw bytes. CArrayText puts the array's name and the command line into its text exactly as given,
 * so the name has to pass CArrayNameProblem and the command's words ShellWord beforehand. Both
 * output paths read the stored integers of TableEntries, but only the C text turns signed ones
 * back into negative numbers. Nothing is kept between calls.
 */
#include "app/batch_forms.h"

#include <algorithm>
#include <iterator>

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

// Compares ASCII ranges, so the locale has no say and the bytes of a UTF-8 letter never count as
// letters.
bool Letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

// Characters the shell takes as they are, anywhere in a word.
bool Plain(char c) {
  return Letter(c) || Digit(c) || std::string_view("%+,-./:=@^").find(c) != std::string_view::npos;
}

bool Control(char c) {
  // Where char is signed, bytes from 0x80 up are negative and would pass as below 0x20; the cast
  // keeps UTF-8 text out of the control characters.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// The value an entry means: a signed one back from two's complement.
int Meaning(const TableEntries& entries, std::uint16_t stored) {
  const int value = stored;
  if (!entries.Signed) return value;
  const int range = entries.Word ? 65536 : 256;
  // For a signed byte table 0xF4 is 244, at least 128, so it means 244 - 256 = -12, while 0x7F
  // stays 127.
  return value >= range / 2 ? value - range : value;
}

std::string Literal(const TableEntries& entries, std::uint16_t stored) {
  const int value = Meaning(entries, stored);
  const std::string sign = value < 0 ? "-" : "";
  // The sign is split off so that hex digits show the magnitude: -12 becomes "-0x0C". The
  // magnitude of the lowest byte, -128, is 128, hence "-0x80".
  const auto magnitude = static_cast<unsigned>(value < 0 ? -value : value);
  if (entries.Decimal) return sign + std::to_string(magnitude);
  return sign + "0x" + HexDigits(magnitude, entries.Word ? 4 : 2).str();
}

}  // namespace

// Tests run from the general to the particular and the first that hits gives the reason; an empty
// result means the name can be used.
std::string CArrayNameProblem(std::string_view name) {
  const std::string quoted = "\"" + std::string(name) + "\"";
  // The empty test comes first because name[0] is read right after it.
  if (name.empty() || !Letter(name[0]) || !std::ranges::all_of(name, [](char c) { return Letter(c) || Digit(c); }))
    return quoted + " is not a C identifier";
  if (std::ranges::find(kKeywords, name) != std::end(kKeywords)) return quoted + " is a C or C++ keyword";
  // The size test keeps name[1] from being read for the one-character name "_". A double
  // underscore is refused anywhere in the name, which is the C++ rule.
  if ((name[0] == '_' && name.size() > 1 && (name[1] == '_' || (name[1] >= 'A' && name[1] <= 'Z'))) ||
      name.find("__") != std::string_view::npos)
    return quoted + " is reserved to the compiler";
  // Matches whole families, so int32_t and UINT8_MAX are refused, and so are names of the same
  // shape that no header has, such as int7_t.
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

std::string ShellWord(std::string_view argument) {
  // all_of holds for an empty argument, so that is tested apart; it goes on to become '' and stays
  // a word of its own.
  if (!argument.empty() && std::ranges::all_of(argument, Plain)) return std::string(argument);
  std::string word;
  if (std::ranges::none_of(argument, Control)) {
    // Single quotes, closed around a quote and around the "/" of "*/".
    word = "'";
    for (std::size_t i = 0; i < argument.size(); ++i) {
      if (argument[i] == '\'') {
        // A single-quoted string cannot hold a quote, so it is closed, an escaped quote added and
        // a new one opened: it's becomes 'it'\''s'.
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

std::string CArrayText(const TableEntries& entries, std::string_view name, std::string_view command) {
  // Literal writes signed entries as negative numbers, so each fits this type; 0xF4 written as 244
  // would be a narrowing error for int8_t in C++.
  const char* type = entries.Word ? (entries.Signed ? "int16_t" : "uint16_t") : (entries.Signed ? "int8_t" : "uint8_t");
  std::string text = "/* made by vostrel-batch " VOSTREL_VERSION ": " + std::string(command) +
                     " */\n#include <stdint.h>\nstatic const " + type + " " + std::string(name) + "[" +
                     std::to_string(entries.Values.size()) + "] = {\n";
  const std::size_t count = entries.Values.size();
  auto lineEnd = entries.LineEnds.begin();
  for (std::size_t i = 0; i < count; ++i) {
    // lineEnd is the next cut not yet made. With four entries and ends 2 and 4, a new line starts
    // before entry 2; the end 4 matches no index, and the newline after the loop closes that line.
    // The ends must rise strictly, as the iterator moves on only at a match.
    const bool lineStarts = i == 0 || (lineEnd != entries.LineEnds.end() && *lineEnd == i);
    if (lineStarts && i > 0) {
      text += ",\n";
      ++lineEnd;
    }
    // At a line's start the separating comma already stands at the end of the line before.
    text += lineStarts ? "    " : ", ";
    text += Literal(entries, entries.Values[i]);
  }
  if (count > 0) text += '\n';
  return text + "};\n";
}

std::string BinaryBytes(const TableEntries& entries) {
  std::string bytes;
  bytes.reserve(entries.Values.size() * (entries.Word ? 2 : 1));
  for (const std::uint16_t value : entries.Values) {
    // Shifting and masking gives the low byte first whatever the host's byte order: 0x1234 goes
    // out as 34 12. Signed entries keep their two's complement bits.
    bytes += static_cast<char>(value & 0xFF);
    if (entries.Word) bytes += static_cast<char>(value >> 8);
  }
  return bytes;
}

}  // namespace vostrel
