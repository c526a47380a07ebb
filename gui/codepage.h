#pragma once

#include <string_view>

#include <QString>

#include "runtime/byte_string.h"
#include "runtime/codepage.h"

namespace vostrel {

// Texts inside the network are Windows-1251 bytes; Qt speaks Unicode. These
// are the only crossings between the two.

// Windows-1251 bytes to Unicode.
QString FromCp1251(std::string_view bytes);
// Unicode to Windows-1251; a character the code page lacks becomes "?".
ByteString ToCp1251(const QString& text);
// The position of the first character of text that the code page lacks
// (a surrogate pair counts as one, at its first half); -1 when it has all.
qsizetype FirstOutsideCp1251(const QString& text);

}  // namespace vostrel
