#include "gui/panel.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

#include "gui/click_watch.h"
#include "gui/colour.h"
#include "gui/translation.h"
#include "runtime/dispatch.h"

namespace vostrel {

namespace {

class PanelWidget final : public QWidget {
 public:
  PanelWidget(Panel& panel, QWidget* parent) : QWidget(parent), panel_(panel) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    panel_.Paint(painter);
  }

 private:
  Panel& panel_;
};

// Lines `width` deep just inside rect: upper-left in one colour, lower-right
// in the other. Returns what is left inside.
QRect Bevel(QPainter& painter, QRect rect, int width, const QColor& upperLeft, const QColor& lowerRight) {
  for (int i = 0; i < width && rect.width() > 0 && rect.height() > 0; ++i) {
    painter.setPen(upperLeft);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(lowerRight);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
    rect.adjust(1, 1, -1, -1);
  }
  return rect;
}

QRect BevelOf(QPainter& painter, QRect rect, std::uint8_t kind, int width, const QPalette& palette) {
  if (kind == 1) return Bevel(painter, rect, width, palette.color(QPalette::Dark), palette.color(QPalette::Light));
  if (kind == 2) return Bevel(painter, rect, width, palette.color(QPalette::Light), palette.color(QPalette::Dark));
  return rect;
}

}  // namespace

Panel::Panel(QWidget* parentControl) : Win(parentControl) {}

void Panel::CreateControl() {
  auto* widget = new PanelWidget(*this, ParentControl());
  SetControl(widget);
  Win::CreateControl();
  widget->update();
  new ClickWatch(widget, ClickWatch::On::Release, [this] { FireNull(eClick); });
}

void Panel::Paint(QPainter& painter) {
  QWidget* widget = Control();
  const QPalette palette = widget->palette();
  QRect rect = widget->rect();
  if (BorderStyle != 0) rect = Bevel(painter, rect, 1, palette.color(QPalette::Shadow), palette.color(QPalette::Shadow));
  rect = BevelOf(painter, rect, BevelOuter, BevelWidth, palette);
  const QColor color = ToQColor(Color);
  for (int i = 0; i < BorderWidth && rect.width() > 0 && rect.height() > 0; ++i) rect = Bevel(painter, rect, 1, color, color);
  rect = BevelOf(painter, rect, BevelInner, BevelWidth, palette);
  if (!Transparent) painter.fillRect(rect, color);
  if (Caption.empty()) return;
  const Qt::Alignment horizontal =
      Alignment == 1 ? Qt::AlignRight : (Alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
  painter.setFont(widget->font());
  painter.setPen(palette.color(QPalette::WindowText));
  painter.drawText(rect, static_cast<int>(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), ShownText(Caption));
}

// A resize and a change of the enabled state repaint the panel.
bool Panel::FilterMessage(QEvent& message) {
  if ((message.type() == QEvent::Resize || message.type() == QEvent::EnabledChange) && Control()) Control()->update();
  return Win::FilterMessage(message);
}

}  // namespace vostrel
