/*
 * Builds font records and turns positive point sizes into negative pixel heights.
 */
#include "runtime/font.h"

#include <utility>

#include "runtime/platform.h"

namespace vostrel {

TFontRec MakeFontRec(ByteString name, std::uint8_t size, std::uint8_t style, std::uint32_t color, std::uint8_t charSet) {
  return TFontRec{std::move(name), size, style, color, charSet};
}

std::int32_t PointsToHeight(std::int32_t points) {
  static const std::int32_t dpi = Services().ScreenDpiY();
  // Adding 36, half of 72, rounds: 10 points at 96 dpi give 996 / -72 = -13.
  return (points * dpi + 36) / -72;
}

}  // namespace vostrel
