/*
 * Converts between the program's colour codes and Qt colours, looking system colours up in the
 * application palette.
 */
#include "gui/qt_colour.h"

#include <QApplication>
#include <QPalette>

namespace vostrel {

namespace {

constexpr std::uint32_t kSystemBit = 0x80000000;

QColor SystemColor(std::uint32_t index) {
  // Read at each call, so a changed application palette shows in the next conversion.
  const QPalette palette = QApplication::palette();
  switch (index) {
    case ColorWindow & 0xFF: return palette.color(QPalette::Base);
    case ColorInfoText & 0xFF: return palette.color(QPalette::ToolTipText);
    case ColorInfoBk & 0xFF: return palette.color(QPalette::ToolTipBase);
    case ColorBtnFace & 0xFF:
    default: return palette.color(QPalette::Window);
  }
}

}  // namespace

QColor ToQColor(std::uint32_t color) {
  if (color & kSystemBit) return SystemColor(color & 0xFF);
  // Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

// Alpha is dropped.
std::uint32_t FromQColor(const QColor& color) {
  return static_cast<std::uint32_t>(color.red()) | static_cast<std::uint32_t>(color.green()) << 8 |
         static_cast<std::uint32_t>(color.blue()) << 16;
}

}  // namespace vostrel
