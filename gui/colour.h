#pragma once

#include <cstdint>

namespace vostrel {

// Colours are 0x00BBGGRR, or a system colour: the high bit set and the
// system colour's index in the low byte.
constexpr std::uint32_t ColorWindow = 0x80000005;
constexpr std::uint32_t ColorBtnFace = 0x8000000F;
constexpr std::uint32_t ColorInfoText = 0x80000017;
constexpr std::uint32_t ColorInfoBk = 0x80000018;

}  // namespace vostrel
