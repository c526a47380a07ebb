#pragma once

#include <cstdint>

#include <QColor>

namespace vostrel {

// Colours are 0x00BBGGRR, or a system colour: the high bit set and the
// system colour's index in the low byte.
constexpr std::uint32_t ColorWindow = 0x80000005;
constexpr std::uint32_t ColorBtnFace = 0x8000000F;
constexpr std::uint32_t ColorInfoText = 0x80000017;
constexpr std::uint32_t ColorInfoBk = 0x80000018;

// The colour as Qt paints it; system colours come from the application palette.
QColor ToQColor(std::uint32_t color);
// The colour code of a Qt colour (always a plain 0x00BBGGRR).
std::uint32_t FromQColor(const QColor& color);

}  // namespace vostrel
