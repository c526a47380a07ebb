#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "gui/grapher.h"
#include "gui/qt_chart.h"
#include "gui/qt_control.h"
#include "runtime/dispatch.h"

namespace vostrel {
namespace {

// Widgets need the application object; without a display the offscreen
// platform stands in.
void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "bench_grapher";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

// The preview group's plotter at its design size, shown.
struct Preview {
  QWidget Parent;
  Grapher Plot{Handle(&Parent)};

  Preview() {
    Parent.resize(420, 183);
    Plot.Width = 416;
    Plot.Height = 166;
    Plot.SetGridCount(4);
    Plot.GridColor = 0xC0C0C0;
    Plot.Step = 1.0;
    Plot.MarginLeft = 30;
    Plot.MarginRight = 15;
    Plot.MarginTop = 15;
    Plot.MarginBottom = 15;
    Plot.LineWidth = 3;
    Plot.LineColor = 65280;
    Plot.CreateControl();
    Parent.show();
    QCoreApplication::processEvents();  // the window is exposed: repaint() paints at once
  }
};

// One period of K*sin(X) + K over n values, as the default formula gives,
// with noise of the given height on top; computed before the clock runs.
std::vector<double> Values(std::int64_t n, double noise = 0) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> jitter(-noise / 2, noise / 2);
  std::vector<double> values;
  for (std::int64_t i = 0; i < n; ++i)
    values.push_back(128 * std::sin(2 * M_PI * static_cast<double>(i) / static_cast<double>(n)) + 128 + jitter(random));
  return values;
}

void AddValues(Preview& preview, const std::vector<double>& values) {
  const EventLink add = MakeLink<&Grapher::wAdd>(0, &preview.Plot);
  for (double v : values) FireReal(add, v);
}

void Start() {
  EnsureApplication();
  ResetRuntime();
  EnableDispatch();
}

// Adding values: no redraw per value, so linear in their number.
void BM_AddValues(benchmark::State& state) {
  Start();
  const std::int64_t n = state.range(0);
  const std::vector<double> values = Values(n);
  for (auto _ : state) {
    state.PauseTiming();
    auto preview = std::make_unique<Preview>();
    state.ResumeTiming();
    AddValues(*preview, values);
    benchmark::DoNotOptimize(preview->Plot.Count());
    state.PauseTiming();
    preview.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}
// Up to the points kept whole and beyond, into the buckets.
BENCHMARK(BM_AddValues)
    ->RangeMultiplier(10)
    ->Range(10'000, 10'000'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// One paint of the control holding n values (with noise of the second
// argument's height): the full redraw and the copy. It grows with n up to
// the points kept whole, and beyond them it is bounded by the buckets; noise
// makes every bucket keep four points.
void BM_Paint(benchmark::State& state) {
  Start();
  const std::int64_t n = state.range(0);
  Preview preview;
  AddValues(preview, Values(n, static_cast<double>(state.range(1))));
  for (auto _ : state) {
    FitPlot(preview.Plot);  // forces the redraw
    Widget(preview.Plot)->repaint();
  }
}
BENCHMARK(BM_Paint)
    ->ArgsProduct({{1'000, 10'000, 100'000, 1'000'000, 10'000'000}, {0}})
    ->Args({10'000'000, 64})
    ->Unit(benchmark::kMillisecond);

// The run of the issue: a million values, then the one paint.
void BM_AddMillionAndPaint(benchmark::State& state) {
  Start();
  const std::vector<double> values = Values(1'000'000);
  for (auto _ : state) {
    state.PauseTiming();
    auto preview = std::make_unique<Preview>();
    state.ResumeTiming();
    AddValues(*preview, values);
    Widget(preview->Plot)->repaint();
    state.PauseTiming();
    preview.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AddMillionAndPaint)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vostrel
