/*
 * Ties WinLayout to Qt widgets: an event filter on the container passes its new inner size to
 * ContainerResized, and the other methods read or set a control's geometry in its parent's
 * coordinates.
 */
#include <QEvent>
#include <QWidget>

#include "gui/layout.h"
#include "gui/qt_control.h"

namespace vostrel {

// The container's message hook: arranges when the container reports a size.
class WinLayout::Hook final : public QObject {
 public:
  explicit Hook(WinLayout& layout) : layout_(layout) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == Widget(layout_.container_) && event->type() == QEvent::Resize) {
      // The contents rectangle leaves out the container's margins, so controls are arranged only
      // within the space inside them.
      const QRect client = Widget(layout_.container_)->contentsRect();
      layout_.ContainerResized(client.width(), client.height());
    }
    return false;  // on to the container's previous handler
  }

 private:
  WinLayout& layout_;
};

void WinLayout::WatchContainer() {
  // Made even without a container. It has no QObject parent, so UnwatchContainer has to delete it.
  hook_ = new Hook(*this);
  if (container_) Widget(container_)->installEventFilter(hook_);
}

void WinLayout::UnwatchContainer() {
  if (container_) Widget(container_)->removeEventFilter(hook_);
  delete hook_;
  hook_ = nullptr;
}

std::int32_t WinLayout::ControlTop(ControlHandle control) { return Widget(control)->y(); }

std::int32_t WinLayout::ControlHeight(ControlHandle control) { return Widget(control)->height(); }

void WinLayout::PlaceControl(ControlHandle control, std::int32_t left, std::int32_t top, std::int32_t width,
                             std::int32_t height) {
  Widget(control)->resize(width, height);
  Widget(control)->move(left, top);
}

}  // namespace vostrel
