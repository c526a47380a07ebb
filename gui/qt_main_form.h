#pragma once

#include <cstdint>

#include <QEvent>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include "gui/main_form.h"

namespace vostrel {

// Where a window whose outer rectangle (frame included) is `frame` stands so
// that all of it lies in `room`: where it is when it fits there; else moved,
// never resized, just as far as it must, and where it is larger than the
// room, with its top-left corner (the title bar) in the room.
QPoint PlaceInside(const QRect& frame, const QRect& room);

// Drawn at the top-left of the window's client area when not empty.
void SetBackgroundPicture(MainForm& form, const QImage& picture);

// The window's side of a main window element over Qt.
struct WindowBackend {
  // The window's own messages, before the base's: true when handled.
  static bool Filter(MainForm& form, QEvent& message);
  static bool CloseRequest(MainForm& form, QEvent& message);
  static void ResizeOuter(MainForm& form, std::int32_t width, std::int32_t height);
  static void KeepOnScreen(MainForm& form, QPoint wanted, QSize outer);
};

}  // namespace vostrel
