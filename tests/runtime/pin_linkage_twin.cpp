// A class of the same name as one in pin_linkage_test.cpp, each in its own
// file's anonymous namespace: their pins must stay apart.
#include "runtime/link.h"

namespace vostrel {
namespace {

struct Twin : Element {
  void wIn(TData& record, std::uint16_t) { SetText(record, "twin file"); }
};

}  // namespace

namespace testing {
EventLink OtherTwinLink() {
  static Twin twin;
  return MakeLink<&Twin::wIn>(0, &twin);
}
}  // namespace testing
}  // namespace vostrel
