#include <gtest/gtest.h>

#include <vector>

#include "tests/app/program_fixture.h"
#include "gui/qt_control.h"

namespace vostrel::testing {
namespace {

// The preview group fed as the main window schema feeds it during a run: the
// formula group's start, values and end go out through the root's links, so
// the table markup group sends its converted values in between.
class PreviewTest : public WholeProgramTest {
 protected:
  void Begin() { FireNull(root->FormulaHost->eOut[0]); }
  void Compute(double value) { FireReal(root->FormulaHost->eOut[1], value); }
  void End() { FireNull(root->FormulaHost->eOut[2]); }
  void Run(const std::vector<double>& values) {
    Begin();
    for (double value : values) Compute(value);
    End();
  }
  // The points' X must run over the step numbers; their Y are returned.
  std::vector<double> Curve() const {
    const auto& points = Preview().Plot->Points();
    for (std::size_t i = 0; i < points.size(); ++i) EXPECT_EQ(points[i].X, static_cast<double>(i));
    return Plotted();
  }
};

const std::vector<double> kValues = {0, 63.7, 127.5, 255.2, -3, 300};

TEST_F(PreviewTest, EachRunDrawsOneCurveFromTheChosenStream) {
  const struct {
    Win* Choice;  // clicked before the run, when set
    std::vector<double> Values;
    std::vector<double> Curve;
  } runs[] = {
      {nullptr, kValues, kValues},  // the formula's values at start
      {Preview().TableRadio.get(), kValues, {0, 64, 128, 255, 0, 255}},
      {nullptr, {1.25}, {1}},  // the previous curve is gone
      {Preview().FormulaRadio.get(), {1.25, 2.5}, {1.25, 2.5}},
      {nullptr, {}, {}},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.Values.size());
    if (run.Choice) Click(*run.Choice);
    Run(run.Values);
    EXPECT_EQ(Curve(), run.Curve);
  }
  EXPECT_EQ(ShellFiles().size(), std::size(runs));  // the end goes to the table only
}

TEST_F(PreviewTest, SwitchingStreamsMidRunChangesOnlyLaterValues) {
  Begin();
  Compute(300);
  Click(*Preview().TableRadio);
  EXPECT_EQ(Curve(), std::vector<double>{300});  // a click neither clears nor redraws
  Compute(300);
  End();
  EXPECT_EQ(Curve(), (std::vector<double>{300, 255}));
}

TEST_F(PreviewTest, TheChoicesStayOnTopOfTheGraph) {
  QWidget* box = Widget(*Preview().PreviewBox);
  for (Win* choice : {static_cast<Win*>(Preview().FormulaRadio.get()), static_cast<Win*>(Preview().TableRadio.get())}) {
    QWidget* control = Widget(*choice);
    EXPECT_TRUE(control->isVisible());
    EXPECT_EQ(box->childAt(control->geometry().center()), control);
  }
}

}  // namespace
}  // namespace vostrel::testing
