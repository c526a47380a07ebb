#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>

#include "gui/grapher.h"

namespace vostrel {

// The settings the chart's layout depends on.
struct ChartSettings {
  std::int32_t GridCount = 1;  // at least 1
  double MinY = 0.0;           // fixed Y range, used only when MaxY > 0
  double MaxY = 0.0;
  std::int32_t MarginLeft = 0;
  std::int32_t MarginRight = 0;
  std::int32_t MarginTop = 0;
  std::int32_t MarginBottom = 0;
};

// A grid line from From up to, not including, To (the pen convention of the
// chart: a line covers its start and stops one pixel short of its end).
struct ChartGridLine {
  QPoint From;
  QPoint To;
};

// An axis number, written with its top-left corner at At on the background;
// where it would run past an edge of the picture it is moved inside, so that
// no number is ever cut.
struct ChartLabel {
  QPoint At;
  ByteString Text;
};

// Everything one redraw paints, in pixels. Grid lines and numbers stay in the
// order they are drawn, since a number's background covers what lies under it.
struct ChartPlan {
  int Width = 1;
  int Height = 1;
  QPoint FrameTopLeft;      // the frame's lines stand on both corners
  QPoint FrameBottomRight;
  std::vector<std::variant<ChartGridLine, ChartLabel>> Marks;
  std::vector<QPoint> Curve;  // the pen starts at the first pixel
};

struct ChartColors {
  QColor Background;
  QColor Frame;
  QColor Grid;
  QColor Label;
  QColor Line;
  int LineWidth = 1;
};

// Lays the chart out for a picture of width by height pixels. Never fails:
// the arithmetic runs in extended precision and every pixel coordinate is
// clamped before it becomes an integer, so finite values of any size are safe.
ChartPlan PlanChart(const ChartSettings& settings, const ChartPoints& points, int width, int height);

// Where a number of the given size stands whole in the picture: at its own
// place when it fits, else moved in across the edge it would run past (the
// last X number at the frame's right corner, the Y numbers at its top and
// bottom corners); the left and top edges win in a picture too small for it.
QPoint LabelPlace(QPoint at, QSize text, QSize picture);

// Paints a plan into the picture (which has the plan's size).
void PaintChart(QImage& picture, const ChartPlan& plan, const ChartColors& colors);

// Thins a polyline without changing its pixels: of a run of successive
// points in one pixel column only the first, the topmost, the bottommost and
// the last are kept (in their order), since the pen covers the same stretch
// of that column either way.
class ColumnMerger {
 public:
  explicit ColumnMerger(std::vector<QPoint>& out) : out_(out) {}
  void Add(QPoint p);
  // Writes out the run in hand; call once after the last Add.
  void Flush();

 private:
  struct Row {
    int operator()(QPoint p) const noexcept { return p.y(); }
  };
  using Column = RunExtremes<QPoint, Row>;
  std::vector<QPoint>& out_;
  std::int64_t count_ = 0;
  std::optional<Column> run_;
};

// The plot's picture, redrawn first if anything changed since the last
// redraw. It has the control's size in logical pixels times the screen's
// device pixel ratio, which it carries, so that it stays crisp on a scaled
// screen.
const QImage& PlotPicture(Grapher& plot);
// The picture takes the control's size (at least 1 by 1); redraw, repaint.
void FitPlot(Grapher& plot);

}  // namespace vostrel
