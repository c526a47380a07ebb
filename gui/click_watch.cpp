/*
 * Reports a left click on a widget through a callback, from an event filter that returns false on
 * every path, so the widget still handles each event itself.
 */
#include "gui/click_watch.h"

#include <QMouseEvent>
#include <QWidget>

namespace vostrel {

ClickWatch::ClickWatch(QWidget* control, On on, std::function<void()> onClick)
    : QObject(control), on_(on), onClick_(std::move(onClick)) {
  control->installEventFilter(this);
}

bool ClickWatch::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton) return false;
  if (type == QEvent::MouseButtonPress) {
    pressed_ = true;
    if (on_ == On::Press) onClick_();
    return false;
  }
  // Both are in the widget's coordinates; under On::Release a press dragged off it fires nothing.
  const bool inside = static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint());
  if (on_ == On::Release && pressed_ && inside) onClick_();
  pressed_ = false;
  return false;
}

}  // namespace vostrel
