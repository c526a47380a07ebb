#pragma once

#include <cstdint>

#include "runtime/byte_string.h"

namespace vostrel {

// Style bits of a font.
enum : std::uint8_t { FontBold = 1, FontItalic = 2, FontUnderline = 4, FontStrikeOut = 8 };

struct TFontRec {
  ByteString Name;
  std::uint8_t Size = 0;  // points
  std::uint8_t Style = 0;
  std::uint32_t Color = 0;
  std::uint8_t CharSet = 1;
};

TFontRec MakeFontRec(ByteString name, std::uint8_t size, std::uint8_t style, std::uint32_t color, std::uint8_t charSet);

// The font height to ask the platform for: (points * dpi + 36) / -72,
// truncated toward zero. The screen's dots per inch are asked once.
std::int32_t PointsToHeight(std::int32_t points);

}  // namespace vostrel
