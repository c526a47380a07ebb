#include "gui/qt_chart.h"

#include <QFont>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "gui/codepage.h"
#include "gui/qt_colour.h"
#include "gui/qt_control.h"
#include "runtime/dispatch.h"
#include "runtime/stream.h"

namespace vostrel {
namespace {

// Pixel coordinates are clamped to this far outside any picture before they
// become integers; the painter clips what lies beyond the picture.
constexpr long double PixelLimit = 1 << 20;

// Adding and taking away 1.5 times the power of two at which the extended
// format's last bit is worth 1 rounds a smaller value to an integer, to
// nearest with halves to even, as the floating-point unit rounds by default.
// A million points pass here at every redraw; this keeps them off a library call.
constexpr long double RoundingShift = 1.5L * (1ULL << (LDBL_MANT_DIG - 1));

// Clamps, then rounds to the nearest pixel with halves to even. Not-a-number
// (reachable only through settings such as a zero Step) goes to the far top
// or left.
int PixelOf(long double v) {
  if (!(v >= -PixelLimit)) return -static_cast<int>(PixelLimit);
  if (v > PixelLimit) return static_cast<int>(PixelLimit);
  const long double shifted = v + RoundingShift;
  return static_cast<int>(static_cast<double>(shifted - RoundingShift));
}

int PixelOf(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, -static_cast<std::int64_t>(PixelLimit),
                                                   static_cast<std::int64_t>(PixelLimit)));
}

// A finite extended value beyond the double range (a sum of huge values)
// becomes the largest double of its sign instead of overflowing.
double ToDouble(long double v) {
  if (std::isfinite(v)) v = std::clamp<long double>(v, -DBL_MAX, DBL_MAX);
  return static_cast<double>(v);
}

// round(v * 100) / 100 with halves to even, never through an integer type.
long double RoundToCents(long double v) { return std::nearbyintl(v * 100.0L) / 100.0L; }

ByteString NumberText(long double v) { return RealToText(ToDouble(v)); }

}  // namespace

ChartPlan PlanChart(const ChartSettings& settings, const ChartPoints& points, int width, int height) {
  ChartPlan plan;
  plan.Width = width;
  plan.Height = height;
  const std::int64_t left = settings.MarginLeft;
  const std::int64_t top = settings.MarginTop;
  const std::int64_t right = std::int64_t{width} - settings.MarginRight;
  const std::int64_t bottom = std::int64_t{height} - settings.MarginBottom;
  plan.FrameTopLeft = QPoint(PixelOf(left), PixelOf(top));
  plan.FrameBottomRight = QPoint(PixelOf(right), PixelOf(bottom));

  const std::int64_t pw = right - left;
  const std::int64_t ph = bottom - top;
  const int grid = std::max(1, settings.GridCount);
  const double stepX = std::max(static_cast<double>(pw) / grid, 1.0);

  // The Y range: fixed when MaxY is positive, else the values held.
  long double minY = 0.0L;
  long double maxY = 0.0L;
  if (settings.MaxY > 0) {
    minY = settings.MinY;
    maxY = settings.MaxY;
  } else if (!points.empty()) {
    double lowest = points.front().Y;
    double highest = lowest;
    for (const ChartPoint& p : points) {
      lowest = std::min(lowest, p.Y);
      highest = std::max(highest, p.Y);
    }
    minY = lowest;
    maxY = highest;
  }
  // Extended precision: the span between two huge doubles of opposite sign
  // still fits.
  long double range = maxY - minY;

  const double x0 = points.empty() ? 0.0 : ToDouble(RoundToCents(points.front().X));
  long double spanX = 1.0L;
  long double xLabelStep = 0.0L;
  if (points.size() >= 2) {
    spanX = static_cast<long double>(points.back().X) - points.front().X;
    xLabelStep = spanX / grid;
  }
  if (range == 0.0L) range = 1.0L;

  auto line = [&plan](QPoint from, QPoint to) { plan.Marks.emplace_back(ChartGridLine{from, to}); };
  auto label = [&plan](QPoint at, long double value) { plan.Marks.emplace_back(ChartLabel{at, NumberText(value)}); };

  // X axis: vertical grid lines, numbered below the frame when there is room.
  const bool numberX = stepX > 10;
  if (numberX) label(QPoint(PixelOf(left - 2), PixelOf(bottom + 1)), x0);
  long double acc = 0.0L;
  for (double x = static_cast<double>(left) + stepX; x < static_cast<double>(right + 1); x += stepX) {
    const int px = PixelOf(static_cast<long double>(x));
    line(QPoint(px, PixelOf(top)), QPoint(px, PixelOf(bottom)));
    acc += xLabelStep;
    if (numberX) label(QPoint(px - 2, PixelOf(bottom + 1)), RoundToCents(acc) + x0);
  }

  // Y axis: horizontal grid lines from the bottom up, numbered at the left.
  const long double yLabelStep = points.empty() ? 0.0L : range / grid;
  const double stepY = std::max(static_cast<double>(ph) / grid, 1.0);
  const bool numberY = stepY > 12;
  acc = minY;
  if (numberY) label(QPoint(2, PixelOf(bottom - 4)), RoundToCents(acc));
  for (double y = static_cast<double>(bottom) - stepY; y > static_cast<double>(top - 1); y -= stepY) {
    const int py = PixelOf(static_cast<long double>(y));
    line(QPoint(PixelOf(left), py), QPoint(PixelOf(right), py));
    acc += yLabelStep;
    if (numberY) label(QPoint(2, py - 4), RoundToCents(acc));
  }

  // The curve: points up to the first one beyond the span (measured from x0).
  if (!points.empty()) {
    const long double lastX = spanX + x0;
    ColumnMerger merger(plan.Curve);
    bool first = true;
    for (const ChartPoint& p : points) {
      if (!first && p.X > lastX) break;
      first = false;
      const long double px = (static_cast<long double>(p.X) - x0) * pw / spanX;
      const long double py = ph - (static_cast<long double>(p.Y) - minY) * ph / range;
      merger.Add(QPoint(PixelOf(px + left), PixelOf(py + top)));
    }
    merger.Flush();
  }
  return plan;
}

QPoint LabelPlace(QPoint at, QSize text, QSize picture) {
  return {std::max(0, std::min(at.x(), picture.width() - text.width())),
          std::max(0, std::min(at.y(), picture.height() - text.height()))};
}

void ColumnMerger::Add(QPoint p) {
  const Column::Entry item{count_++, p};
  if (run_ && p.x() == run_->First().At.x()) {
    run_->Extend(item);
    return;
  }
  Flush();
  run_.emplace(item);
}

void ColumnMerger::Flush() {
  if (run_) run_->AppendTo(out_);
  run_.reset();
}

namespace {

// A grid line is vertical or horizontal; it covers From and stops one pixel
// before To.
void DrawGridLine(QPainter& painter, const ChartGridLine& line, const QColor& color) {
  if (line.From == line.To) return;
  QPoint end = line.To;
  if (line.From.x() == line.To.x()) {
    end.ry() += line.From.y() < line.To.y() ? -1 : 1;
  } else {
    end.rx() += line.From.x() < line.To.x() ? -1 : 1;
  }
  painter.fillRect(QRect(line.From, end).normalized(), color);
}

void DrawLabel(QPainter& painter, const ChartLabel& label, const ChartColors& colors, QSize picture) {
  const QString text = FromCp1251(label.Text);
  const QFontMetrics metrics(painter.font());
  const QSize size(metrics.horizontalAdvance(text), metrics.height());
  const QPoint at = LabelPlace(label.At, size, picture);
  painter.fillRect(QRect(at, size), colors.Background);
  painter.setPen(colors.Label);
  painter.drawText(at.x(), at.y() + metrics.ascent(), text);
}

}  // namespace

void PaintChart(QImage& picture, const ChartPlan& plan, const ChartColors& colors) {
  picture.fill(colors.Background);
  QPainter painter(&picture);
  QFont font = painter.font();
  font.setPixelSize(8);
  font.setStyleStrategy(QFont::NoAntialias);  // numbers in the plain label colour
  painter.setFont(font);

  // The frame's lines stand on both of its corners.
  const QRect frame = QRect(plan.FrameTopLeft, plan.FrameBottomRight).normalized();
  painter.fillRect(QRect(frame.left(), frame.top(), frame.width(), 1), colors.Frame);
  painter.fillRect(QRect(frame.left(), frame.bottom(), frame.width(), 1), colors.Frame);
  painter.fillRect(QRect(frame.left(), frame.top(), 1, frame.height()), colors.Frame);
  painter.fillRect(QRect(frame.right(), frame.top(), 1, frame.height()), colors.Frame);

  for (const auto& mark : plan.Marks) {
    if (const auto* line = std::get_if<ChartGridLine>(&mark)) {
      DrawGridLine(painter, *line, colors.Grid);
    } else {
      DrawLabel(painter, std::get<ChartLabel>(mark), colors, QSize(plan.Width, plan.Height));
    }
  }

  // Segment by segment, as the pen moves from point to point: the pixels are
  // then the union of the segments' own, which is what lets runs in one
  // column be thinned without a visible change.
  painter.setPen(QPen(colors.Line, std::max(1, colors.LineWidth), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  for (std::size_t i = 1; i < plan.Curve.size(); ++i) painter.drawLine(plan.Curve[i - 1], plan.Curve[i]);
}

namespace {

// The control: a plain area that paints by copying the plot's picture at
// (0, 0). It keeps the picture, which only a screen needs.
class PlotArea final : public QWidget {
 public:
  PlotArea(Grapher& plot, QWidget* parent) : QWidget(parent), plot_(plot) {}

  // Marks the picture for a redraw and asks for a repaint.
  void Invalidate() {
    stale_ = true;
    if (repaintAsked_) return;
    update();
    repaintAsked_ = true;
  }

  // The picture takes the control's size (at least 1 by 1).
  void Fit() {
    if (Fitted()) return;
    const QSize size(std::max(width(), 1), std::max(height(), 1));
    const qreal ratio = devicePixelRatioF();
    {
      // The chart is laid out in logical pixels; the painter draws them at
      // the screen's own resolution.
      logicalSize_ = size;
      picture_ = QImage((QSizeF(size) * ratio).toSize(), QImage::Format_RGB32);
      picture_.setDevicePixelRatio(ratio);
    }
    Invalidate();
  }

  const QImage& Picture() {
    // The control may have a new size, or the window may have moved to a
    // screen of another scale.
    Fit();
    if (stale_ && !picture_.isNull()) {
      const ChartSettings settings{plot_.GridCount(), plot_.MinY,        plot_.MaxY,      plot_.MarginLeft,
                                   plot_.MarginRight, plot_.MarginTop, plot_.MarginBottom};
      const ChartColors colors{ToQColor(plot_.Color),      ToQColor(plot_.FrameColor), ToQColor(plot_.GridColor),
                               ToQColor(plot_.LabelColor), ToQColor(plot_.LineColor),  plot_.LineWidth};
      PaintChart(picture_,
                 PlanChart(settings, plot_.Series().Kept(drawn_), logicalSize_.width(), logicalSize_.height()),
                 colors);
    }
    stale_ = false;
    return picture_;
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    repaintAsked_ = false;
    QPainter painter(this);
    painter.drawImage(0, 0, Picture());
  }

 private:
  bool Fitted() const {
    return logicalSize_ == QSize(std::max(width(), 1), std::max(height(), 1)) &&
           picture_.devicePixelRatio() == devicePixelRatioF();
  }

  Grapher& plot_;
  QImage picture_{1, 1, QImage::Format_RGB32};
  QSize logicalSize_{1, 1};  // the control's size when the picture was made
  ChartPoints drawn_;  // the points the buckets keep, for a redraw
  bool stale_ = true;
  // A repaint was asked for and has not happened yet: asking again would
  // only cost time (a million values ask once).
  bool repaintAsked_ = false;
};

}  // namespace

QWidget* NewPlotWidget(Grapher& plot, QWidget* parent) { return new PlotArea(plot, parent); }

bool Grapher::Drawn() noexcept { return true; }

void Grapher::Invalidate() {
  if (auto* area = static_cast<PlotArea*>(Widget(*this))) area->Invalidate();
}

const QImage& PlotPicture(Grapher& plot) { return static_cast<PlotArea*>(Widget(plot))->Picture(); }

void FitPlot(Grapher& plot) { static_cast<PlotArea*>(Widget(plot))->Fit(); }

}  // namespace vostrel
