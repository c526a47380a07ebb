/*
 * Converts text between single code page bytes, Unicode characters and UTF-8. One table gives the
 * upper half of the code page, and its inverse, built on first use, answers the other direction.
 * Cp1251 and DecodeUtf8 share one strict UTF-8 reader and differ in how they take a failure: the
 * first writes "?" and goes on, the second gives up the whole text.
 */
#include "runtime/codepage.h"

#include <array>
#include <memory>

namespace vostrel {

namespace {

// The characters of the bytes 0x80 to 0xFF; the lower half is ASCII.
constexpr std::array<char16_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  //
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  //
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  //
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  //
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  //
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  //
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  //
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  //
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  //
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  //
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  //
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  //
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  //
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The byte of every character of the 16-bit plane, 0 where the code page
// has none (only U+0000 itself is byte 0): the inverse of the table above,
// so that a text of any length is encoded in one pass.
const std::array<std::uint8_t, 0x10000>& Inverse() {
  // Built once, on the first call, and on the heap because 64 KiB is a lot for a stack frame.
  static const auto inverse = [] {
    auto table = std::make_unique<std::array<std::uint8_t, 0x10000>>();
    table->fill(0);
    for (std::uint8_t byte = 1; byte < 0x80; ++byte) (*table)[byte] = byte;
    // U+0410 stands at index 64, so its entry becomes 0x80 + 64 = 0xC0.
    for (std::size_t i = 0; i < kHigh.size(); ++i) (*table)[kHigh[i]] = static_cast<std::uint8_t>(0x80 + i);
    return table;
  }();
  return *inverse;
}

// The character that starts at text[at], and where the next one starts;
// none for a malformed sequence, which then covers one byte.
std::optional<char32_t> NextCharacter(std::string_view text, std::size_t& at) {
  // The caller makes sure that at is inside the text. Stepping past the lead byte first means that
  // each failure below has used up exactly one byte, so callers' loops always move on.
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  int more = 0;
  char32_t character = 0;
  char32_t least = 0;
  // 0xC0 and 0xC1 are left out because they could only open overlong forms; 0x80 to 0xBF are
  // continuation bytes and cannot lead.
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1, character = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2, character = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3, character = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  // at is at most the size here, so the subtraction cannot wrap.
  if (text.size() - at < static_cast<std::size_t>(more)) return std::nullopt;
  for (int i = 0; i < more; ++i) {
    const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    // For D0 90 the lead leaves 0x10, and 0x10 << 6 | 0x10 is U+0410.
    character = character << 6 | (next & 0x3F);
  }
  // E0 80 80 would spell 0, below the 0x800 that three bytes must reach, and is refused here.
  if (character < least || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
    return std::nullopt;
  at += static_cast<std::size_t>(more);
  return character;
}

}  // namespace

char16_t CharacterOfByte(unsigned char byte) noexcept { return byte < 0x80 ? char16_t{byte} : kHigh[byte - 0x80]; }

std::optional<unsigned char> ByteOfCharacter(char32_t character) noexcept {
  // Answered before the lookup, where a 0 means that there is no such byte.
  if (character == 0) return 0;
  // The table has 0x10000 entries, so this also guards the index.
  if (character > 0xFFFF) return std::nullopt;
  const std::uint8_t byte = Inverse()[character];
  if (byte == 0) return std::nullopt;
  return byte;
}

ByteString Cp1251(std::string_view utf8) {
  std::string bytes;
  bytes.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const std::optional<char32_t> character = NextCharacter(utf8, at);
    const std::optional<unsigned char> byte = character ? ByteOfCharacter(*character) : std::nullopt;
    bytes += byte ? static_cast<char>(*byte) : '?';
  }
  return ByteString(bytes);
}

std::string Utf8(std::string_view cp1251) {
  std::string text;
  text.reserve(cp1251.size() * 2);
  for (const char c : cp1251) text += EncodeUtf8(CharacterOfByte(static_cast<unsigned char>(c)));
  return text;
}

std::optional<std::u32string> DecodeUtf8(std::string_view utf8) {
  std::u32string characters;
  for (std::size_t at = 0; at < utf8.size();) {
    const std::optional<char32_t> character = NextCharacter(utf8, at);
    if (!character) return std::nullopt;
    // The mark takes three bytes, so at is 3 only when it opens the text; a second mark right
    // after it ends at 6 and is kept.
    if (*character == 0xFEFF && characters.empty() && at == 3) continue;
    characters += *character;
  }
  return characters;
}

// The lead byte carries the top bits and each later byte six more: U+20AC gives E2 82 AC.
std::string EncodeUtf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace vostrel
