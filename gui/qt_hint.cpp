/*
 * Shows control hints through Qt's shared QToolTip. The HintManager constructor fills port_ with
 * the functions that create, feed and destroy a HintTip, and records itself in instance_. A
 * HintTip filters its control's events: entering starts a delay timer, whose timeout shows the
 * text at the cursor, while leaving or a button press stops the timer and hides the text. With
 * Tracking set, mouse moves show the tip at the pointer without waiting for that delay.
 */
#include "gui/hint.h"

#include <QCursor>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

#include "gui/qt_colour.h"
#include "gui/qt_control.h"
#include "gui/qt_font.h"
#include "gui/translation.h"

namespace vostrel {

// One tooltip: keyed to its control, it watches the control's mouse
// messages and shows itself after the initial delay, for the show time.
struct HintTip final : QObject {
  HintTip(HintManager& manager, QWidget* target) : Manager(manager), Control(target) {
    Delay.setSingleShot(true);
    QObject::connect(&Delay, &QTimer::timeout, this, [this] { Show(QCursor::pos()); });
    target->installEventFilter(this);
  }

  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ToolTip: return true;  // the tip shows itself, on its own delay
      // A negative delay counts as 0, which fires on the next pass of the event loop.
      case QEvent::Enter: Delay.start(Manager.InitialDelay > 0 ? Manager.InitialDelay : 0); break;
      case QEvent::Leave:
      case QEvent::MouseButtonPress:
        Delay.stop();
        // QToolTip has one text for the whole application, so a tip hides it only after showing
        // its own.
        if (Showing) QToolTip::hideText();
        Showing = false;
        break;
      default: break;
    }
    return false;
  }

  QString Shown() const { return Title.isEmpty() ? Text : Title + QLatin1Char('\n') + Text; }

  void Show(const QPoint& at) {
    if (!Control || Text.isEmpty()) return;
    // Font and palette are also shared by all tooltips, so they are set again before each showing.
    QToolTip::setFont(ToQFont(Manager.Font, QFont()));
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, ToQColor(Manager.Background));
    palette.setColor(QPalette::ToolTipText, ToQColor(Manager.Font.Color));
    QToolTip::setPalette(palette);
    QToolTip::showText(at, Shown(), Control, QRect(), Manager.ShowTime);
    Showing = true;
  }

  HintManager& Manager;
  // Becomes null when the control is destroyed, which Show, DestroyTip and MouseMoved test for.
  QPointer<QWidget> Control;
  QString Text;
  QString Title;
  QTimer Delay;
  bool Showing = false;
  bool Tracking = false;
};

HintManager::HintManager() : Background(ColorInfoBk), Font(MakeFontRec("Tahoma", 8, 0, ColorInfoText, 1)) {
  port_.Manager = this;
  port_.MakeTip = [](HintManager& manager, ControlHandle handle) -> HintTip* {
    QWidget* control = Widget(handle);
    return control ? new HintTip(manager, control) : nullptr;
  };
  port_.DestroyTip = [](HintManager&, HintTip* tip) {
    if (tip->Showing) QToolTip::hideText();
    if (tip->Control) tip->Control->removeEventFilter(tip);
    delete tip;
  };
  port_.SetText = [](HintManager&, HintTip& tip, const ByteString& text) { tip.Text = ShownText(text); };
  port_.SetTitle = [](HintManager&, HintTip& tip, const ByteString& title) { tip.Title = ShownText(title); };
  // Tracking tips follow the pointer; the others show and hide by themselves.
  port_.MouseEntered = [](HintManager& manager, HintTip& tip) { tip.Tracking = manager.Tracking; };
  port_.MouseLeft = [](HintManager&, HintTip& tip) { tip.Tracking = false; };
  port_.MouseMoved = [](HintManager&, HintTip& tip, std::int32_t x, std::int32_t y) {
    if (tip.Tracking && tip.Control) tip.Show(tip.Control->mapToGlobal(QPoint(x, y)));
  };
  instance_ = this;
}

HintManager::~HintManager() {
  // A manager constructed later has taken over instance_, and its entry must stay.
  if (instance_ == this) instance_ = nullptr;
}


}  // namespace vostrel
