#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/byte_string.h"

namespace vostrel {

// Texts inside the network are Windows-1251 bytes; what people type and
// read is Unicode. These are the code page's two directions, over UTF-16
// units and over UTF-8.

// The character of a byte.
char16_t CharacterOfByte(unsigned char byte) noexcept;
// The byte of a character of the 16-bit plane; none where the code page
// lacks it.
std::optional<unsigned char> ByteOfCharacter(char32_t character) noexcept;

// UTF-8 to Windows-1251: each character the code page lacks becomes "?",
// as one character, whatever its length; so does each malformed sequence.
ByteString Cp1251(std::string_view utf8);
// Windows-1251 to UTF-8.
std::string Utf8(std::string_view cp1251);

// The characters of a UTF-8 text, or none when it is malformed (overlong
// forms, surrogates, beyond U+10FFFF, cut short). A byte-order mark that
// opens the text is dropped, as a decoder of a whole stream drops it.
std::optional<std::u32string> DecodeUtf8(std::string_view utf8);
// One character in UTF-8.
std::string EncodeUtf8(char32_t character);

}  // namespace vostrel
