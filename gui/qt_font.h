#pragma once

#include <QFont>

#include "runtime/font.h"

namespace vostrel {

// The Qt font of a font record, starting from base: face, pixel height from
// the size in points, style bits. Faces of the original desktop that this
// one may lack are followed by metric-compatible families where installed.
QFont ToQFont(const TFontRec& record, const QFont& base);

}  // namespace vostrel
