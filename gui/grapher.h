#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <variant>
#include <vector>

#include "gui/win.h"
#include "runtime/byte_string.h"
#include "runtime/data.h"
#include "runtime/link.h"

namespace vostrel {

// One point of the plotted series.
struct ChartPoint {
  double X = 0.0;
  double Y = 0.0;
};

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

// An axis number, written with its top-left corner at At on the background.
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
ChartPlan PlanChart(const ChartSettings& settings, const std::deque<ChartPoint>& points, int width, int height);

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
  struct Indexed {
    std::int64_t Index;
    QPoint At;
  };
  std::vector<QPoint>& out_;
  std::int64_t count_ = 0;
  bool open_ = false;
  Indexed first_{}, topmost_{}, bottommost_{}, last_{};
};

// A window element that plots a growing series of numbers as a line chart
// with a grid and numbered axes. Each value added becomes the next point: Y
// is the value, X is 0 for the first point and the X before it plus Step for
// every later one. The Y range follows the values held (unless MaxY fixes
// it) and the X range spans the first to the last point.
//
// Every change marks the picture for a full redraw and asks the control to
// repaint; the redraw itself runs once, when the picture is next needed. A
// run of a million values thus costs one redraw, and what is painted is
// always the full redraw of the points held at that moment.
class Grapher final : public Win {
 public:
  // Makes the control, a plain paint area, and the empty picture.
  explicit Grapher(QWidget* parentControl);
  ~Grapher() override;

  // Properties.
  void SetGridCount(std::int32_t count) noexcept { gridCount_ = std::max(1, count); }
  std::int32_t GridCount() const noexcept { return gridCount_; }
  std::uint32_t GridColor = 0;
  std::uint32_t FrameColor = 0;
  std::uint32_t LabelColor = 0;
  double Step = 1.0;
  double MinY = 0.0;
  double MaxY = 0.0;             // the range MinY..MaxY is fixed only when MaxY > 0
  std::int32_t MaxPoints = 0;    // most points kept, the oldest dropped first; 0 unlimited
  std::int32_t MarginLeft = 0;
  std::int32_t MarginRight = 0;
  std::int32_t MarginTop = 0;
  std::int32_t MarginBottom = 0;
  std::int32_t LineWidth = 1;
  std::uint32_t LineColor = 0;

  EventLink dValue;

  // Adds one value (through dValue when connected), or, for a stream value,
  // replaces the points by the stream's 2-byte little-endian signed samples.
  void wAdd(TData& record, std::uint16_t index);
  void wClear(TData& record, std::uint16_t index);

  // The Win steps, then the paint hook, then Fit once.
  void CreateControl() override;
  // The picture takes the control's size (at least 1 by 1); redraw, repaint.
  void Fit();

  const std::deque<ChartPoint>& Points() const noexcept { return points_; }
  // The picture, redrawn first if anything changed since the last redraw.
  const QImage& Picture();

 protected:
  // A resize fits the picture instead of firing eResize.
  void Resized() override;

 private:
  class PlotArea;

  void AddPoint(double y);
  // Marks the picture for a redraw and asks the control to repaint.
  void Invalidate();

  std::int32_t gridCount_ = 1;
  std::deque<ChartPoint> points_;
  QImage picture_;
  bool stale_ = true;
  // A repaint was asked for and has not happened yet: asking again would
  // only cost time (a million values ask once).
  bool repaintAsked_ = false;
};

}  // namespace vostrel
