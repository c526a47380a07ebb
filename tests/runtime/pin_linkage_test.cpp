/*
 * Fires one link to each of two classes named Twin, defined in separate source files, and checks
 * by the text left in each record that it reached its own method.
 */
#include <gtest/gtest.h>

#include "runtime/dispatch.h"
#include "runtime/link.h"

namespace vostrel {
namespace testing {
EventLink OtherTwinLink();  // pin_linkage_twin.cpp
}

namespace {

struct Twin : Element {
  void wIn(TData& record, std::uint16_t) { SetText(record, "test file"); }
};

TEST(PinLinks, SameNamedClassesOfTwoFilesKeepTheirOwnPins) {
  ResetRuntime();
  EnableDispatch();
  Twin twin;
  TData here;
  TData there;
  FireRecord(MakeLink<&Twin::wIn>(0, &twin), here);
  FireRecord(testing::OtherTwinLink(), there);
  EXPECT_EQ(here.Text, "test file");
  EXPECT_EQ(there.Text, "twin file");
}

}  // namespace
}  // namespace vostrel
