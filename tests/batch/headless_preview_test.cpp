#include <gtest/gtest.h>

#include "gui/grapher.h"
#include "tests/support/probes.h"

namespace vostrel {
namespace {

using testing::Source;

// Without a screen the preview keeps no points, but still reads each value
// as the window's does, so whatever the read sets off happens alike.
class HeadlessPreviewTest : public testing::NetworkTest {};

TEST_F(HeadlessPreviewTest, ReadsEveryValueAndKeepsNone) {
  Grapher preview(nullptr);
  Source values;
  values.Values = {testing::Real(1.5), testing::Real(-2.0)};
  preview.dValue = values.Link();
  for (int i = 0; i < 3; ++i) FireNull(MakeLink<&Grapher::wAdd>(0, &preview));
  EXPECT_EQ(values.Pulls, 3);
  EXPECT_EQ(preview.Count(), 0);
}

}  // namespace
}  // namespace vostrel
