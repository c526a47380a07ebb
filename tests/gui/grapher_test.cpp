#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gui/grapher.h"
#include "gui/qt_chart.h"
#include "runtime/dispatch.h"
#include "runtime/stream.h"
#include "gui/qt_control.h"
#include "tests/gui/qt_app.h"
#include "tests/support/probes.h"

namespace vostrel {
namespace {

constexpr QRgb Background = 0xFFF0F0F0;
constexpr QRgb Black = 0xFF000000;
constexpr QRgb Silver = 0xFFC0C0C0;
constexpr QRgb Green = 0xFF00FF00;

// The preview group's plotter: 416 by 166 pixels.
ChartSettings PreviewSettings() {
  ChartSettings s;
  s.GridCount = 4;
  s.MarginLeft = 30;
  s.MarginRight = 15;
  s.MarginTop = 15;
  s.MarginBottom = 15;
  return s;
}

ChartColors PreviewColors() {
  return ChartColors{QColor::fromRgb(Background), QColor::fromRgb(Black), QColor::fromRgb(Silver),
                     QColor::fromRgb(Black),      QColor::fromRgb(Green), 3};
}

ChartPoints Points(std::initializer_list<ChartPoint> list) {
  ChartPoints points;
  for (const ChartPoint& point : list) points.push_back(point);
  return points;
}

ChartPoints Series(const std::vector<double>& ys) {
  ChartPoints points;
  for (std::size_t i = 0; i < ys.size(); ++i) points.push_back({static_cast<double>(i), ys[i]});
  return points;
}

std::vector<ChartLabel> Labels(const ChartPlan& plan) {
  std::vector<ChartLabel> labels;
  for (const auto& mark : plan.Marks) {
    if (const auto* label = std::get_if<ChartLabel>(&mark)) labels.push_back(*label);
  }
  return labels;
}

std::vector<std::string> LabelTexts(const ChartPlan& plan) {
  std::vector<std::string> texts;
  for (const ChartLabel& label : Labels(plan)) texts.push_back(label.Text.str());
  return texts;
}

std::vector<ChartGridLine> GridLines(const ChartPlan& plan) {
  std::vector<ChartGridLine> lines;
  for (const auto& mark : plan.Marks) {
    if (const auto* line = std::get_if<ChartGridLine>(&mark)) lines.push_back(*line);
  }
  return lines;
}

QImage Paint(const ChartPlan& plan, const ChartColors& colors = PreviewColors()) {
  testing::TestApplication();  // the numbers' font
  QImage picture(plan.Width, plan.Height, QImage::Format_RGB32);
  PaintChart(picture, plan, colors);
  return picture;
}

std::vector<double> Ramp(int n) {
  std::vector<double> ys;
  for (int i = 0; i < n; ++i) ys.push_back(i);
  return ys;
}

TEST(ChartPlan, WorkedExampleGridAndNumbers) {
  const ChartPlan plan = PlanChart(PreviewSettings(), Series(Ramp(256)), 416, 166);

  EXPECT_EQ(plan.FrameTopLeft, QPoint(30, 15));
  EXPECT_EQ(plan.FrameBottomRight, QPoint(401, 151));

  // stepX 92.75 and stepY 34: four lines each, the last on the frame.
  const std::vector<ChartGridLine> lines = GridLines(plan);
  const std::vector<std::pair<QPoint, QPoint>> expectedLines = {
      {{123, 15}, {123, 151}}, {{216, 15}, {216, 151}}, {{308, 15}, {308, 151}}, {{401, 15}, {401, 151}},
      {{30, 117}, {401, 117}}, {{30, 83}, {401, 83}},   {{30, 49}, {401, 49}},   {{30, 15}, {401, 15}},
  };
  ASSERT_EQ(lines.size(), expectedLines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].From, expectedLines[i].first) << i;
    EXPECT_EQ(lines[i].To, expectedLines[i].second) << i;
  }

  const std::vector<ChartLabel> labels = Labels(plan);
  const std::vector<std::pair<QPoint, std::string>> expectedLabels = {
      {{28, 152}, "0"},  {{121, 152}, "63.75"}, {{214, 152}, "127.5"}, {{306, 152}, "191.25"}, {{399, 152}, "255"},
      {{2, 147}, "0"},   {{2, 113}, "63.75"},   {{2, 79}, "127.5"},    {{2, 45}, "191.25"},    {{2, 11}, "255"},
  };
  ASSERT_EQ(labels.size(), expectedLabels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    EXPECT_EQ(labels[i].At, expectedLabels[i].first) << i;
    EXPECT_EQ(labels[i].Text, expectedLabels[i].second) << i;
  }

  // The curve runs from the frame's bottom-left corner to its top-right one.
  ASSERT_EQ(plan.Curve.size(), 256U);
  EXPECT_EQ(plan.Curve.front(), QPoint(30, 151));
  EXPECT_EQ(plan.Curve[128], QPoint(216, 83));
  EXPECT_EQ(plan.Curve.back(), QPoint(401, 15));
}

TEST(ChartPlan, SineNumbersStepByAQuarterOfTheRange) {
  std::vector<double> ys;
  for (int i = 0; i < 256; ++i) ys.push_back(128 * std::sin(2 * M_PI * i / 256) + 128);
  const ChartPlan plan = PlanChart(PreviewSettings(), Series(ys), 416, 166);
  EXPECT_EQ(LabelTexts(plan), (std::vector<std::string>{"0", "63.75", "127.5", "191.25", "255",  //
                                                        "0", "64", "128", "192", "256"}));
}

TEST(ChartPlan, EmptyAndSinglePointCharts) {
  // Empty: every number reads 0 and there is no curve.
  const ChartPlan empty = PlanChart(PreviewSettings(), {}, 416, 166);
  EXPECT_EQ(LabelTexts(empty), std::vector<std::string>(10, "0"));
  EXPECT_TRUE(empty.Curve.empty());

  // One point: the X numbers all show x0, the Y numbers step by a quarter
  // from the value, and the pen only moves (to the bottom of the frame).
  const ChartPlan single = PlanChart(PreviewSettings(), Series({2.5}), 416, 166);
  EXPECT_EQ(LabelTexts(single), (std::vector<std::string>{"0", "0", "0", "0", "0",  //
                                                         "2.5", "2.75", "3", "3.25", "3.5"}));
  EXPECT_EQ(single.Curve, std::vector<QPoint>{QPoint(30, 151)});

  // A constant series lies on the bottom of the frame.
  const ChartPlan constant = PlanChart(PreviewSettings(), Series({7, 7, 7}), 416, 166);
  EXPECT_EQ(constant.Curve, (std::vector<QPoint>{{30, 151}, {216, 151}, {401, 151}}));
}

TEST(ChartPlan, FixedRangeAndShiftedStart) {
  ChartSettings fixed = PreviewSettings();
  fixed.MinY = -1;
  fixed.MaxY = 1;
  const ChartPoints points = Points({{1, 0}, {2, 1}, {3, -1}});
  const ChartPlan plan = PlanChart(fixed, points, 416, 166);
  // x0 is the first X; the Y numbers follow the fixed range.
  EXPECT_EQ(LabelTexts(plan), (std::vector<std::string>{"1", "1.5", "2", "2.5", "3",  //
                                                       "-1", "-0.5", "0", "0.5", "1"}));
  EXPECT_EQ(plan.Curve, (std::vector<QPoint>{{30, 83}, {216, 15}, {401, 151}}));
}

TEST(ChartPlan, SmallPictureLeavesOutNumbersAndStaysInsideLimits) {
  // 1 by 1 (a control not yet sized): no room for numbers, steps of one pixel.
  const ChartPlan tiny = PlanChart(PreviewSettings(), Series(Ramp(3)), 1, 1);
  EXPECT_TRUE(Labels(tiny).empty());
  const QImage picture = Paint(tiny);
  EXPECT_EQ(picture.size(), QSize(1, 1));
}

TEST(ChartPlan, HugeValuesNeverOverflow) {
  // K = 1e306 gives values up to 2e306.
  std::vector<double> ys;
  for (int i = 0; i < 256; ++i) ys.push_back(1e306 * std::sin(2 * M_PI * i / 256) + 1e306);
  const ChartPlan plan = PlanChart(PreviewSettings(), Series(ys), 416, 166);
  const std::vector<std::string> texts = LabelTexts(plan);
  ASSERT_EQ(texts.size(), 10U);
  EXPECT_EQ(texts[6], "5" + std::string(305, '0'));
  EXPECT_EQ(texts[9], "2" + std::string(306, '0'));
  EXPECT_EQ(plan.Curve.front(), QPoint(30, 83));
  EXPECT_EQ(plan.Curve[64], QPoint(123, 15));
  EXPECT_EQ(plan.Curve[192], QPoint(309, 151));

  // The whole double range at once: the span exceeds the largest double.
  const ChartPlan extreme = PlanChart(PreviewSettings(), Series({-DBL_MAX, DBL_MAX, 0}), 416, 166);
  EXPECT_EQ(extreme.Curve, (std::vector<QPoint>{{30, 151}, {216, 15}, {401, 83}}));
  const std::vector<std::string> extremeTexts = LabelTexts(extreme);
  EXPECT_EQ(extremeTexts[5], "-179769313486232" + std::string(294, '0'));
  EXPECT_EQ(extremeTexts[9], "179769313486232" + std::string(294, '0'));

  // A fixed range with values far beyond it: pixels are clamped, painting works.
  ChartSettings fixed = PreviewSettings();
  fixed.MaxY = 1;
  const ChartPlan outside = PlanChart(fixed, Series({0, 1e306, -1e306, 0.5}), 416, 166);
  const QImage picture = Paint(outside);
  EXPECT_EQ(picture.pixel(30, 151), Green);
}

TEST(ChartPicture, EmptyChartFrameAndGrid) {
  const QImage picture = Paint(PlanChart(PreviewSettings(), {}, 416, 166));
  struct Case {
    int x, y;
    QRgb color;
  } cases[] = {
      {30, 151, Black},        {401, 151, Black},        // both bottom corners are on the frame
      {30, 100, Black},        {200, 151, Black},        // left and bottom edges
      {30, 15, Silver},        {200, 15, Silver},        // the top grid line lies over the top edge
      {401, 100, Silver},      {401, 15, Silver},        // the last vertical line over the right edge
      {123, 100, Silver},      {216, 16, Silver},        {308, 150, Silver},
      {123, 151, Black},                                 // a grid line stops short of its end
      {100, 117, Silver},      {100, 83, Silver},        {400, 49, Silver},
      {122, 100, Background},  {124, 100, Background},   {100, 118, Background},
      {402, 100, Background},  {29, 100, Background},    {200, 152 + 12, Background},
  };
  for (const Case& c : cases) EXPECT_EQ(picture.pixel(c.x, c.y), c.color) << c.x << "," << c.y;
  // The numbers are drawn in the label colour below and left of the frame.
  bool labelInk = false;
  for (int y = 152; y < 162; ++y) {
    for (int x = 28; x < 34; ++x) labelInk |= picture.pixel(x, y) == Black;
  }
  EXPECT_TRUE(labelInk);
}

TEST(ChartPicture, WorkedExampleCurve) {
  const QImage picture = Paint(PlanChart(PreviewSettings(), Series(Ramp(256)), 416, 166));
  for (QPoint p : {QPoint(30, 151), QPoint(216, 83), QPoint(401, 15)}) {
    EXPECT_EQ(picture.pixel(p), Green) << p.x() << "," << p.y();
  }
  // Three pixels wide: at point 100, (175, 98), a shallow stretch of the
  // curve covers three rows of its column.
  int rows = 0;
  for (int y = 90; y < 107; ++y) rows += picture.pixel(175, y) == Green;
  EXPECT_EQ(picture.pixel(175, 98), Green);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(picture.pixel(100, 60), Background);
  EXPECT_EQ(picture.pixel(300, 140), Background);
}

// A number stays where the plan puts it when it fits; one that would run
// past an edge moves in across that edge; in a picture too small for it the
// left and top edges win.
TEST(ChartPicture, LabelPlaceMovesANumberInsideThePicture) {
  const QSize picture(416, 166);
  const QSize text(20, 10);
  const struct {
    QPoint At;
    QPoint Place;
  } cases[] = {
      {{28, 152}, {28, 152}},    // the first X number: fits
      {{399, 152}, {396, 152}},  // the last X number, "1023": moved left
      {{2, 11}, {2, 11}},        // the top Y number
      {{2, -3}, {2, 0}},         // above the picture: moved down
      {{2, 160}, {2, 156}},      // below: moved up
      {{-5, 40}, {0, 40}},       // left of it: moved right
      {{410, 163}, {396, 156}},  // past the corner: both ways
  };
  for (const auto& c : cases) EXPECT_EQ(LabelPlace(c.At, text, picture), c.Place) << c.At.x() << "," << c.At.y();
  EXPECT_EQ(LabelPlace(QPoint(5, 5), text, QSize(12, 6)), QPoint(0, 0));
}

// No number is ever cut at the picture's edge: "1023", the last X number of
// 1024 values, used to lose its last digit at the right edge, and with
// narrow margins the numbers below the frame ran past the bottom. Painted
// into a picture larger than the plan, no ink of a number may lie beyond the
// plan's own size, at any scale of the screen.
TEST(ChartPicture, NumbersAreNeverCutAtThePicturesEdge) {
  testing::TestApplication();
  constexpr QRgb Red = 0xFFFF0000;
  ChartColors colors = PreviewColors();
  colors.Label = QColor::fromRgb(Red);
  ChartSettings narrow = PreviewSettings();
  narrow.MarginRight = 2;
  narrow.MarginBottom = 2;
  constexpr int W = 416;
  constexpr int H = 166;
  for (const ChartSettings& settings : {PreviewSettings(), narrow}) {
    const ChartPlan plan = PlanChart(settings, Series(Ramp(1024)), W, H);
    ASSERT_EQ(LabelTexts(plan)[4], "1023");
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
      QImage picture((QSizeF(W + 40, H + 40) * ratio).toSize(), QImage::Format_RGB32);
      picture.setDevicePixelRatio(ratio);
      PaintChart(picture, plan, colors);
      int inside = 0;
      int beyond = 0;
      for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
          if (picture.pixel(x, y) != Red) continue;
          (x < W * ratio && y < H * ratio ? inside : beyond) += 1;
        }
      }
      EXPECT_GT(inside, 0) << ratio;
      EXPECT_EQ(beyond, 0) << "margins " << settings.MarginRight << ", scale " << ratio;
    }
  }
}

// Merging the points of one pixel column must not change a single pixel.
TEST(ChartPicture, ColumnMergingKeepsEveryPixel) {
  std::mt19937 random(7);
  for (int width : {1, 3}) {
    std::vector<QPoint> walk;
    int y = 80;
    for (int i = 0; i < 20000; ++i) {
      y = std::clamp(y + static_cast<int>(random() % 21) - 10, -20, 190);
      walk.emplace_back(10 + i / 53, y);
    }
    std::vector<QPoint> merged;
    ColumnMerger merger(merged);
    for (QPoint p : walk) merger.Add(p);
    merger.Flush();
    EXPECT_LT(merged.size(), walk.size() / 10);

    ChartPlan full;
    full.Width = 416;
    full.Height = 166;
    full.Curve = walk;
    ChartPlan thin = full;
    thin.Curve = merged;
    ChartColors colors = PreviewColors();
    colors.LineWidth = width;
    EXPECT_EQ(Paint(full, colors), Paint(thin, colors)) << "width " << width;
  }
}

TEST(ChartPicture, ColumnMergerKeepsOrderAndRepeats) {
  std::vector<QPoint> out;
  ColumnMerger merger(out);
  for (QPoint p : {QPoint(0, 5), QPoint(0, 9), QPoint(0, 1), QPoint(0, 4), QPoint(0, 3),  //
                   QPoint(1, 2), QPoint(1, 2), QPoint(2, 7)}) {
    merger.Add(p);
  }
  merger.Flush();
  // Column 0: first, bottommost (9), topmost (1), last; column 1 keeps both
  // of its equal points, so a dot drawn there stays drawn.
  EXPECT_EQ(out, (std::vector<QPoint>{{0, 5}, {0, 9}, {0, 1}, {0, 3}, {1, 2}, {1, 2}, {2, 7}}));
}

// Whether the pixel or one of its eight neighbours belongs to the curve.
bool NearLine(const QImage& picture, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (picture.valid(x + dx, y + dy) && picture.pixel(x + dx, y + dy) == Green) return true;
    }
  }
  return false;
}

// Beyond the points kept whole, the buckets must draw the chart of every
// point. The axis numbers, taken from the first and last X and the Y range,
// must not change at all. The curve may differ only where a pixel column's
// edge cuts through a bucket, by a pixel at the line's border. The series
// is summed up after 5000 points, so that the reference, every point
// drawn, stays affordable.
// Points added and dropped across the blocks' edges read back as a deque of
// the same points would: growing alone, as a window of a few and of many,
// and emptied and grown again.
TEST(ChartPoints, KeepTheOrderOfADequeAcrossBlocks) {
  struct Case {
    std::size_t Window;  // 0: nothing dropped
    std::size_t Adds;
  };
  for (const Case c : {Case{0, 300'000}, Case{1, 10'000}, Case{100, 9'000}, Case{70'000, 400'000}}) {
    SCOPED_TRACE(::testing::Message() << "window " << c.Window << ", " << c.Adds << " points");
    ChartPoints points;
    std::deque<ChartPoint> reference;
    const auto same = [&] {
      ASSERT_EQ(points.size(), reference.size());
      ASSERT_EQ(points.empty(), reference.empty());
      if (reference.empty()) return;
      EXPECT_EQ(points.front().X, reference.front().X);
      EXPECT_EQ(points.back().X, reference.back().X);
      EXPECT_TRUE(std::equal(points.begin(), points.end(), reference.begin(), reference.end(),
                             [](const ChartPoint& a, const ChartPoint& b) { return a.X == b.X && a.Y == b.Y; }));
    };
    for (std::size_t i = 0; i < c.Adds; ++i) {
      if (c.Window > 0 && reference.size() == c.Window) {
        points.pop_front();
        reference.pop_front();
      }
      const ChartPoint point{static_cast<double>(i), -static_cast<double>(i)};
      points.push_back(point);
      reference.push_back(point);
      // Checked at every block edge, and between.
      if ((i + 1) % 4096 == 0 || i % 99'991 == 0) same();
    }
    same();
    // Dropped down to nothing, then grown again from fresh blocks.
    while (!reference.empty()) {
      points.pop_front();
      reference.pop_front();
    }
    same();
    for (int i = 0; i < 600; ++i) {
      points.push_back({0.5 * i, 1.0});
      reference.push_back({0.5 * i, 1.0});
    }
    same();
    ChartPoints moved = std::move(points);
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(moved.size(), 600u);
    points = std::move(moved);
    same();
    points.clear();
    reference.clear();
    same();
  }
}

TEST(ChartSeries, BucketsDrawTheChartOfEveryPoint) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> noise(-30, 30);
  const struct {
    const char* Name;
    std::function<double(double i, double n)> Value;
  } curves[] = {
      {"sine", [](double i, double n) { return 128 * std::sin(2 * M_PI * i / n) + 128; }},
      {"fast sine", [](double i, double n) { return 128 * std::sin(37 * M_PI * i / n) + 128; }},
      {"noise", [&](double i, double n) { return 100 * std::sin(6 * M_PI * i / n) + noise(random); }},
      {"sawtooth", [](double i, double n) { return std::fmod(i, std::floor(n / 7) + 3); }},
      {"spike",
       [](double i, double n) { return i == std::floor(n / 3) + 1 ? 1e6 : (i == std::floor(n / 2) ? -5 : 0.25); }},
  };
  for (const std::int64_t count : {300'007, 1'000'003}) {
    for (const auto& curve : curves) {
      ChartSeries bounded;
      ChartSeries whole;
      for (std::int64_t i = 0; i < count; ++i) {
        const double v = curve.Value(static_cast<double>(i), static_cast<double>(count));
        bounded.Add(v, 1.0, 0, 5000);
        whole.Add(v, 1.0, 0, count);
      }
      ChartPoints buffer;
      ChartPoints none;
      const ChartPoints& kept = bounded.Kept(buffer);
      ASSERT_LT(kept.size(), static_cast<std::size_t>(count) / 2);
      for (int width : {416, 1000}) {
        SCOPED_TRACE(::testing::Message() << curve.Name << ", " << count << " points, " << width << " pixels wide");
        const ChartPlan bucketPlan = PlanChart(PreviewSettings(), kept, width, 166);
        const ChartPlan wholePlan = PlanChart(PreviewSettings(), whole.Kept(none), width, 166);
        EXPECT_EQ(LabelTexts(bucketPlan), LabelTexts(wholePlan));

        const QImage fromBuckets = Paint(bucketPlan);
        const QImage reference = Paint(wholePlan);
        int differing = 0;
        int line = 0;
        for (int y = 0; y < reference.height(); ++y) {
          for (int x = 0; x < reference.width(); ++x) {
            line += reference.pixel(x, y) == Green;
            if (fromBuckets.pixel(x, y) == reference.pixel(x, y)) continue;
            ++differing;
            EXPECT_TRUE(NearLine(fromBuckets, x, y) && NearLine(reference, x, y)) << x << "," << y;
          }
        }
        EXPECT_LE(differing, line / 100);
      }
    }
  }
}

// Many millions of values take no more than BucketLimit buckets; the first
// and last points and the Y range stay exact, X accumulated step by step.
TEST(ChartSeries, MemoryStaysBoundedWhateverTheCount) {
  constexpr std::int64_t count = 20'000'003;
  constexpr double step = 0.1;
  auto value = [](std::int64_t i) {
    if (i == 7'777'777) return -1e9;
    if (i == 13) return 1e9;
    return static_cast<double>(i % 1000);
  };
  ChartSeries series;
  double lastX = 0;
  std::size_t mostStored = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    series.Add(value(i), step, 0, ChartSeries::DefaultWholeLimit);
    if (i > 0) lastX += step;
    if (i > ChartSeries::DefaultWholeLimit) mostStored = std::max(mostStored, series.Stored());
  }
  EXPECT_EQ(series.Count(), count);
  EXPECT_LE(mostStored, ChartSeries::BucketLimit);

  ChartPoints buffer;
  const ChartPoints& kept = series.Kept(buffer);
  ASSERT_LE(kept.size(), 4 * ChartSeries::BucketLimit);
  EXPECT_EQ(kept.front().X, 0.0);
  EXPECT_EQ(kept.front().Y, 0.0);
  EXPECT_EQ(kept.back().X, lastX);
  EXPECT_EQ(kept.back().Y, value(count - 1));
  EXPECT_EQ(std::min_element(kept.begin(), kept.end(), [](auto a, auto b) { return a.Y < b.Y; })->Y, -1e9);
  EXPECT_EQ(std::max_element(kept.begin(), kept.end(), [](auto a, auto b) { return a.Y < b.Y; })->Y, 1e9);
  // Each point once, in order.
  EXPECT_EQ(std::adjacent_find(kept.begin(), kept.end(), [](auto a, auto b) { return b.X <= a.X; }), kept.end());

  series.Clear();
  EXPECT_EQ(series.Count(), 0);
  EXPECT_TRUE(series.Kept(buffer).empty());
}

// A plotter set up as the preview sets up its own, on parent.
std::unique_ptr<Grapher> MakePreviewPlot(QWidget* parent, int width = 416) {
  auto plot = std::make_unique<Grapher>(Handle(parent));
  plot->Width = width;
  plot->Height = 166;
  plot->Color = 0xF0F0F0;
  plot->SetGridCount(4);
  plot->GridColor = 0xC0C0C0;
  plot->FrameColor = 0;
  plot->LabelColor = 0;
  plot->Step = 1.0;
  plot->MarginLeft = 30;
  plot->MarginRight = 15;
  plot->MarginTop = 15;
  plot->MarginBottom = 15;
  plot->LineWidth = 3;
  plot->LineColor = 65280;
  plot->CreateControl();
  return plot;
}

class GrapherTest : public testing::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    parent_ = std::make_unique<QWidget>();
    parent_->resize(500, 300);
    plot_ = MakePlot();
  }

  std::unique_ptr<Grapher> MakePlot(int width = 416) { return MakePreviewPlot(parent_.get(), width); }

  void Add(double v) { FireReal(MakeLink<&Grapher::wAdd>(0, plot_.get()), v); }
  void AddRecord(const TData& value) { FireValue(MakeLink<&Grapher::wAdd>(0, plot_.get()), value); }
  void Clear() { FireNull(MakeLink<&Grapher::wClear>(0, plot_.get())); }

  std::vector<double> Ys() const {
    std::vector<double> ys;
    for (const ChartPoint& p : plot_->Points()) ys.push_back(p.Y);
    return ys;
  }
  std::vector<double> Xs() const {
    std::vector<double> xs;
    for (const ChartPoint& p : plot_->Points()) xs.push_back(p.X);
    return xs;
  }

  std::unique_ptr<QWidget> parent_;
  std::unique_ptr<Grapher> plot_;
};

class BytesStream final : public Stream {
 public:
  explicit BytesStream(std::string bytes) : bytes_(std::move(bytes)) {}
  void Write(const char* /*bytes*/, std::size_t /*size*/) override {}
  std::string ReadAll() override { return bytes_; }

 private:
  std::string bytes_;
};

TData StreamValue(Stream* stream) {
  TData d;
  SetStream(d, stream);
  return d;
}

TEST_F(GrapherTest, WorkedExampleThroughThePins) {
  for (int i = 0; i < 256; ++i) Add(i);
  EXPECT_EQ(Xs().back(), 255.0);
  const QImage& picture = PlotPicture(*plot_);
  ASSERT_EQ(picture.size(), QSize(416, 166));
  EXPECT_EQ(picture.pixel(30, 151), Green);
  EXPECT_EQ(picture.pixel(401, 15), Green);
  EXPECT_EQ(picture.pixel(30, 100), Black);
  EXPECT_EQ(picture.pixel(123, 100), Silver);
  EXPECT_EQ(picture.pixel(100, 60), Background);

  // The control paints exactly the picture.
  const QImage shown = Widget(*plot_)->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown, picture);
}

TEST_F(GrapherTest, ValuesAndTheirSources) {
  AddRecord(testing::Text("2.5"));  // a text plots as its number
  Add(2.5);
  AddRecord(TData{});  // null gives 0
  EXPECT_EQ(Ys(), (std::vector<double>{2.5, 2.5, 0}));
  EXPECT_EQ(Xs(), (std::vector<double>{0, 1, 2}));

  // A connected dValue supplies the value whatever arrives.
  testing::Source source;
  source.Values = {testing::Real(7)};
  plot_->dValue = source.Link();
  Add(1);
  EXPECT_EQ(Ys().back(), 7.0);
  EXPECT_EQ(source.Pulls, 1);
}

// The window keeps its points whole, however low the limit for that.
TEST_F(GrapherTest, MaxPointsDropsTheOldest) {
  plot_->WholeLimit = 2;
  const struct {
    std::int32_t MaxPoints;
    int Values;
    std::vector<double> Xs, Ys;
  } cases[] = {
      {3, 4, {1, 2, 3}, {2, 3, 4}},
      {3, 10, {7, 8, 9}, {8, 9, 10}},
      {1, 5, {0}, {5}},  // the only point is at 0
  };
  for (const auto& c : cases) {
    Clear();
    plot_->MaxPoints = c.MaxPoints;
    for (int v = 1; v <= c.Values; ++v) Add(v);
    EXPECT_EQ(Xs(), c.Xs) << c.MaxPoints << ", " << c.Values;
    EXPECT_EQ(Ys(), c.Ys) << c.MaxPoints << ", " << c.Values;
    EXPECT_EQ(plot_->Count(), static_cast<std::int64_t>(c.Ys.size()));
  }
}

// Beyond WholeLimit the element draws from buckets: all values count, far
// fewer points are kept, and wClear starts afresh.
TEST_F(GrapherTest, LongRunsAreKeptInBuckets) {
  plot_->WholeLimit = 1000;
  const QImage empty = PlotPicture(*plot_);
  for (int i = 0; i < 300'000; ++i) Add(i % 2 ? i : -i);
  EXPECT_EQ(plot_->Count(), 300'000);
  const std::vector<ChartPoint> points = plot_->Points();
  EXPECT_LT(points.size(), 300'000U / 2);
  EXPECT_EQ(points.front().X, 0.0);
  EXPECT_EQ(points.back().X, 299'999.0);
  EXPECT_EQ(points.back().Y, 299'999.0);
  const QImage& picture = PlotPicture(*plot_);
  EXPECT_EQ(picture.pixel(401, 15), Green);  // the last value, the largest
  EXPECT_EQ(picture.pixel(401, 151), Green);  // next to the smallest

  Clear();
  EXPECT_EQ(plot_->Count(), 0);
  EXPECT_TRUE(plot_->Points().empty());
  EXPECT_EQ(PlotPicture(*plot_), empty);
  Add(5);
  EXPECT_EQ(Ys(), std::vector<double>{5});
}

TEST_F(GrapherTest, StreamReplacesThePointsByItsSamples) {
  Add(9);
  Add(9);
  // 1, -1, -32768, 32767 and a lone last byte that is no sample.
  BytesStream samples(std::string("\x01\x00\xFF\xFF\x00\x80\xFF\x7F\x05", 9));
  AddRecord(StreamValue(&samples));
  EXPECT_EQ(Ys(), (std::vector<double>{1, -1, -32768, 32767}));
  EXPECT_EQ(Xs(), (std::vector<double>{0, 1, 2, 3}));

  // Through dValue: the connected stream is read, not the one that arrived.
  BytesStream other(std::string("\x02\x00", 2));
  testing::Source source;
  source.Values = {StreamValue(&other), testing::Integer(5)};
  plot_->dValue = source.Link();
  AddRecord(StreamValue(&samples));
  EXPECT_EQ(Ys(), (std::vector<double>{2}));

  // No stream behind dValue: the points are cleared and nothing is added.
  AddRecord(StreamValue(&samples));
  EXPECT_TRUE(plot_->Points().empty());
}

TEST_F(GrapherTest, ClearShowsTheEmptyChart) {
  const QImage empty = PlotPicture(*plot_);
  for (double v : {3, 1, 4, 1, 5}) Add(v);
  EXPECT_NE(PlotPicture(*plot_), empty);
  Clear();
  EXPECT_TRUE(plot_->Points().empty());
  EXPECT_EQ(PlotPicture(*plot_), empty);
}

// The picture is redrawn once when needed; it must equal what redrawing
// after every single value gives. Huge values and columns holding many
// points are part of the series.
TEST_F(GrapherTest, DeferredRedrawEqualsRedrawAfterEveryValue) {
  // 100 pixels wide: 55 columns for 600 points.
  std::unique_ptr<Grapher> deferred = MakePlot(100);
  std::unique_ptr<Grapher> eager = MakePlot(100);
  const EventLink addDeferred = MakeLink<&Grapher::wAdd>(0, deferred.get());
  const EventLink addEager = MakeLink<&Grapher::wAdd>(0, eager.get());
  for (int i = 0; i < 600; ++i) {
    const double v = 1e306 * std::sin(i / 30.0) * std::cos(i / 2.0) + 1e306;
    FireReal(addEager, v);
    PlotPicture(*eager);
    FireReal(addDeferred, v);
  }
  const QImage& picture = PlotPicture(*deferred);
  EXPECT_EQ(picture, PlotPicture(*eager));
  EXPECT_EQ(picture.pixel(30, 83), Green);  // the first value, 1e306, halfway up
}

// A long run of values asks for one repaint, and the next change for another.
TEST_F(GrapherTest, ChangesAskForOneRepaintUntilItHappens) {
  struct PaintCounter : QObject {
    int Paints = 0;
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
      Paints += event->type() == QEvent::Paint;
      return false;
    }
  } counter;
  parent_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(parent_.get()));
  QCoreApplication::processEvents();
  Widget(*plot_)->installEventFilter(&counter);
  for (int i = 0; i < 1000; ++i) Add(i);
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.Paints, 1);
  Add(5);
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.Paints, 2);
  Clear();
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.Paints, 3);
}

TEST_F(GrapherTest, ResizeFitsThePictureAndFiresNothing) {
  testing::Probe resized;
  plot_->eResize = resized.Link();
  parent_->show();
  for (double v : {0, 1}) Add(v);
  Widget(*plot_)->resize(300, 120);
  const QImage& picture = PlotPicture(*plot_);
  EXPECT_EQ(picture.size(), QSize(300, 120));
  EXPECT_EQ(picture.pixel(30, 105), Green);   // the curve now ends at the new frame
  EXPECT_EQ(picture.pixel(285, 15), Green);
  EXPECT_EQ(picture.pixel(285, 105), Black);  // the new bottom-right corner
  EXPECT_TRUE(resized.Received.empty());
}

// On a screen scaled by 2 the picture holds twice the device pixels each way
// and carries that ratio: the chart keeps its logical layout, and it is drawn
// at the screen's own resolution, not enlarged from a logical picture (each
// logical pixel of the frame is 2 × 2 device pixels; the numbers' strokes
// are not).
TEST(GrapherScaleTest, DrawsAtTheScreensDevicePixelRatio) {
  qputenv("QT_SCALE_FACTOR", "2");
  testing::TestApplication();
  if (qApp->devicePixelRatio() != 2.0) GTEST_SKIP() << "the application was made before the scale was set";
  ResetRuntime();
  EnableDispatch();
  testing::TestPlatform platform;
  QWidget parent;
  parent.resize(500, 300);
  const std::unique_ptr<Grapher> plot = MakePreviewPlot(&parent);
  parent.show();
  for (int i = 0; i < 256; ++i) FireReal(MakeLink<&Grapher::wAdd>(0, plot.get()), 128 + 127 * std::sin(i / 40.0));
  const QImage& picture = PlotPicture(*plot);
  EXPECT_EQ(picture.devicePixelRatio(), 2.0);
  ASSERT_EQ(picture.size(), QSize(832, 332));
  EXPECT_EQ(picture.pixel(60, 200), Black);  // the frame's left line at x = 30
  EXPECT_EQ(picture.pixel(61, 200), Black);
  EXPECT_NE(picture.pixel(62, 200), Black);
  // The numbers left of the frame: some 2 × 2 block there is not of one colour.
  bool fine = false;
  for (int y = 0; y + 1 < 332 && !fine; y += 2) {
    for (int x = 0; x + 1 < 58 && !fine; x += 2) {
      const QRgb c = picture.pixel(x, y);
      fine = picture.pixel(x + 1, y) != c || picture.pixel(x, y + 1) != c || picture.pixel(x + 1, y + 1) != c;
    }
  }
  EXPECT_TRUE(fine);
  ResetRuntime();
}

}  // namespace
}  // namespace vostrel
