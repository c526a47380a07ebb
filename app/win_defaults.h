#pragma once

#include <cstdint>

#include "gui/win.h"

namespace vostrel {

// The window properties every group of the main window writes alike for each
// of its window elements, before the element's own settings.
inline void WriteWindowDefaults(Win& element) {
  element.Visible = true;
  element.Enabled = true;
  element.ParentFont = false;
  element.Cursor = 0;
  element.ParentKeysFirst = true;
  element.TabOrder = 0;
  element.Hint = ByteString();
  element.EdgeStyle = 0;
  element.Transparent = false;
  element.Align = 0;
  element.LayoutParameter = 0;
  element.LayoutShare = 0;
}

// Left, Top, Width and Height in pixels inside the parent's client area.
inline void SetGeometry(Win& element, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  element.Left = left;
  element.Top = top;
  element.Width = width;
  element.Height = height;
}

}  // namespace vostrel
