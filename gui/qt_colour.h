#pragma once

#include <cstdint>

#include <QColor>

#include "gui/colour.h"

namespace vostrel {

// The colour as Qt paints it; system colours come from the application palette.
QColor ToQColor(std::uint32_t color);
// The colour code of a Qt colour (always a plain 0x00BBGGRR).
std::uint32_t FromQColor(const QColor& color);

}  // namespace vostrel
