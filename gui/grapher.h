#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "gui/chart_points.h"
#include "gui/win.h"
#include "runtime/byte_string.h"
#include "runtime/data.h"
#include "runtime/link.h"

namespace vostrel {

// Of a run of consecutive points of a series: the first, the last, and the
// earliest of those with the least and with the greatest key, each with its
// position in the series. Drawn in order of position, these few cover the
// same pixels of a line chart as the whole run whenever the run lies in one
// pixel column: either way the pen enters the column at the first point,
// sweeps it between the extremes and leaves it from the last. KeyOf is the
// function object that gives a point's key.
template <class Point, class KeyOf>
class RunExtremes {
 public:
  struct Entry {
    std::int64_t Index;
    Point At;
  };

  explicit RunExtremes(const Entry& start) : first_(start), least_(start), greatest_(start), last_(start) {}

  const Entry& First() const noexcept { return first_; }

  // The next point of the run.
  void Extend(const Entry& next) {
    if (Key(next) < Key(least_)) least_ = next;
    if (Key(next) > Key(greatest_)) greatest_ = next;
    last_ = next;
  }

  // The run that follows this one; on equal keys the earlier point stays.
  void Absorb(const RunExtremes& next) {
    if (Key(next.least_) < Key(least_)) least_ = next.least_;
    if (Key(next.greatest_) > Key(greatest_)) greatest_ = next.greatest_;
    last_ = next.last_;
  }

  // Appends the kept points in order of position, each once.
  template <class Points>
  void AppendTo(Points& out) const {
    Entry run[] = {first_, least_, greatest_, last_};
    std::sort(std::begin(run), std::end(run), [](const Entry& a, const Entry& b) { return a.Index < b.Index; });
    for (std::size_t i = 0; i < std::size(run); ++i) {
      if (i == 0 || run[i].Index != run[i - 1].Index) out.push_back(run[i].At);
    }
  }

 private:
  static auto Key(const Entry& e) { return KeyOf()(e.At); }

  Entry first_, least_, greatest_, last_;
};

// A growing series of points as a chart keeps it. Each point added gets X 0
// when it is the only one, else the X before it plus the step.
//
// Up to a limit every point is kept. Beyond it (unless a window is set) the
// series is kept in buckets of consecutive points from then on, each bucket
// by its first, lowest, highest and last point (in their order); when the
// buckets reach BucketLimit, neighbours merge in pairs and the buckets'
// width doubles. The memory thus stays bounded whatever the count, and once
// buckets merge, at least BucketLimit / 2 of them remain: eight or more per
// pixel column even of a plot 4096 pixels wide, some ninety at the
// preview's design size.
//
// A bucket inside one column draws what its points would; only the one that
// a column's edge cuts through no longer knows where the curve crosses that
// edge, so the line's end in a steep column may move by a pixel. The first
// and last points and the smallest and largest Y, from which the axes are
// numbered, stay exact.
class ChartSeries {
 public:
  static constexpr std::int64_t DefaultWholeLimit = 1 << 20;  // 16 MB of points
  static constexpr std::size_t BucketLimit = 1 << 16;         // 6 MB of buckets

  // With window > 0 the oldest point is dropped first when window points
  // are held; with no window and wholeLimit points held, the series goes
  // over to buckets.
  void Add(double y, double step, std::int32_t window, std::int64_t wholeLimit);
  void Clear();

  // Points held: every point added since the last clear, or the window.
  std::int64_t Count() const noexcept { return count_; }
  // Entries in memory: points kept whole, or buckets.
  std::size_t Stored() const noexcept { return buckets_.empty() ? points_.size() : buckets_.size(); }

  // The points to draw, in order: every point held, or the points the
  // buckets keep, which are written into buffer.
  const ChartPoints& Kept(ChartPoints& buffer) const;

 private:
  struct Value {
    double operator()(const ChartPoint& p) const noexcept { return p.Y; }
  };
  using Bucket = RunExtremes<ChartPoint, Value>;

  // Moves the points kept whole into buckets.
  void SumUp();
  void Bucketise(const Bucket::Entry& entry);
  void OpenBucket(const Bucket::Entry& entry);

  ChartPoints points_;             // kept whole
  std::vector<Bucket> buckets_;    // the last one may still grow
  std::int64_t bucketWidth_ = 1;   // points per bucket
  std::int64_t bucketEnd_ = 0;     // the first point after the last bucket
  std::int64_t count_ = 0;
  double lastX_ = 0.0;
};

// A window element that plots a growing series of numbers as a line chart
// with a grid and numbered axes. Each value added becomes the next point: Y
// is the value, X is 0 for the first point and the X before it plus Step for
// every later one. The Y range follows the values held (unless MaxY fixes
// it) and the X range spans the first to the last point.
//
// Every change marks the control's picture for a full redraw and asks the
// control to repaint; the redraw itself runs once, when the picture is next
// needed. A
// run of a million values thus costs one redraw, and what is painted is
// always the full redraw of the points held at that moment. Beyond
// WholeLimit points (with MaxPoints 0) they are held in buckets
// (ChartSeries), so a run of any length takes bounded memory and bounded
// time to redraw.
class Grapher final : public Win {
 public:
  // Makes the control, a plain paint area.
  explicit Grapher(ControlHandle parentControl);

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
  // Most points kept one by one; beyond, the series is kept in buckets.
  std::int64_t WholeLimit = ChartSeries::DefaultWholeLimit;

  EventLink dValue;

  // Adds one value (through dValue when connected), or, for a stream value,
  // replaces the points by the stream's 2-byte little-endian signed samples.
  void wAdd(TData& record, std::uint16_t index);
  void wClear(TData& record, std::uint16_t index);

  // The Win steps, then a first redraw.
  void CreateControl() override;

  // The points drawn, in order (see ChartSeries::Kept), and the points held.
  std::vector<ChartPoint> Points() const;
  std::int64_t Count() const noexcept { return series_.Count(); }
  // The series as held.
  const ChartSeries& Series() const noexcept { return series_; }

 protected:
  // A resize redraws the picture instead of firing eResize.
  void Resized() override;

 private:
  void AddPoint(double y);
  // Marks the picture for a redraw and asks the control to repaint. The platform's.
  void Invalidate();
  // Whether points are ever drawn: without a screen none are, and the
  // series keeps none. The platform's.
  static bool Drawn() noexcept;

  std::int32_t gridCount_ = 1;
  ChartSeries series_;
};

}  // namespace vostrel
