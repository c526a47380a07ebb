#pragma once

#include <functional>
#include <utility>

#include <QObject>

class QWidget;

namespace vostrel {

// The click of a control that has no click of its own: a left press (static
// texts notify at once) or a left press and release on the control.
class ClickWatch final : public QObject {
 public:
  enum class On { Press, Release };
  ClickWatch(QWidget* control, On on, std::function<void()> onClick);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  On on_;
  bool pressed_ = false;
  std::function<void()> onClick_;
};

}  // namespace vostrel
