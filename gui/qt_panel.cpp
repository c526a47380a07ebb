/*
 * Builds the Qt widget that shows a panel and draws it from the panel's fields. NewPanelWidget
 * creates the widget and attaches the click watch; each paint event then runs PaintPanel, which
 * works from the outside in: a ring drawn returns the smaller rectangle for the next step. The
 * widget and the click callback hold only a reference, so the panel must outlive both.
 */
#include "gui/panel.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

#include "gui/click_watch.h"
#include "gui/qt_colour.h"
#include "gui/qt_control.h"
#include "gui/translation.h"
#include "runtime/dispatch.h"

namespace vostrel {

void PaintPanel(const Panel& panel, QPainter& painter);

namespace {

class PanelWidget final : public QWidget {
 public:
  PanelWidget(Panel& panel, QWidget* parent) : QWidget(parent), panel_(panel) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    PaintPanel(panel_, painter);
  }

 private:
  Panel& panel_;
};

// Lines `width` deep just inside rect: upper-left in one colour, lower-right
// in the other. Returns what is left inside.
QRect Bevel(QPainter& painter, QRect rect, int width, const QColor& upperLeft, const QColor& lowerRight) {
  // A pass takes two pixels off both dimensions: a 5 by 5 rectangle with width 4 gets three rings,
  // then stops at size -1.
  for (int i = 0; i < width && rect.width() > 0 && rect.height() > 0; ++i) {
    painter.setPen(upperLeft);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(lowerRight);
    // Drawn second, so the two corners shared with the upper-left lines end in this colour.
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
    rect.adjust(1, 1, -1, -1);
  }
  return rect;
}

// Kind 1 looks sunken and 2 raised; any other kind draws nothing and takes no room.
QRect BevelOf(QPainter& painter, QRect rect, std::uint8_t kind, int width, const QPalette& palette) {
  if (kind == 1) return Bevel(painter, rect, width, palette.color(QPalette::Dark), palette.color(QPalette::Light));
  if (kind == 2) return Bevel(painter, rect, width, palette.color(QPalette::Light), palette.color(QPalette::Dark));
  return rect;
}

}  // namespace

QWidget* NewPanelWidget(Panel& panel, QWidget* parent) {
  auto* widget = new PanelWidget(panel, parent);
  new ClickWatch(widget, ClickWatch::On::Release, [&panel] { panel.Click(); });
  return widget;
}

void PaintPanel(const Panel& panel, QPainter& painter) {
  QWidget* widget = Widget(panel);
  const QPalette palette = widget->palette();
  QRect rect = widget->rect();
  if (panel.BorderStyle != 0) rect = Bevel(painter, rect, 1, palette.color(QPalette::Shadow), palette.color(QPalette::Shadow));
  rect = BevelOf(painter, rect, panel.BevelOuter, panel.BevelWidth, palette);
  const QColor color = ToQColor(panel.Color);
  // Drawn even when Transparent is set, which skips only the fill below. With an outer bevel of 1
  // and BorderWidth 3, the inner bevel starts 4 pixels in.
  for (int i = 0; i < panel.BorderWidth && rect.width() > 0 && rect.height() > 0; ++i) rect = Bevel(painter, rect, 1, color, color);
  rect = BevelOf(painter, rect, panel.BevelInner, panel.BevelWidth, palette);
  if (!panel.Transparent) painter.fillRect(rect, color);
  if (panel.Caption.empty()) return;
  const Qt::Alignment horizontal =
      panel.Alignment == 1 ? Qt::AlignRight : (panel.Alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
  painter.setFont(widget->font());
  painter.setPen(palette.color(QPalette::WindowText));
  painter.drawText(rect, static_cast<int>(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), ShownText(panel.Caption));
}

}  // namespace vostrel
