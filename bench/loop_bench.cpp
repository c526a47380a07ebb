#include <benchmark/benchmark.h>

#include "runtime/dispatch.h"
#include "runtime/loop.h"
#include "runtime/routing.h"

namespace vostrel {
namespace {

struct Tally : Element {
  std::int64_t Sum = 0;
  void wIn(TData& record, std::uint16_t) { Sum += record.IntValue; }
};

// The calculation loop's shape: every pass of a For fans out through a Hub to
// two receivers. Items are passes.
void BM_ForThroughHub(benchmark::State& state) {
  ResetRuntime();
  EnableDispatch();
  Tally first, second;
  Hub hub;
  hub.SetOutCount(2);
  hub.eOut[0] = MakeLink<&Tally::wIn>(0, &first);
  hub.eOut[1] = MakeLink<&Tally::wIn>(1, &second);
  For loop;
  loop.End = static_cast<std::int32_t>(state.range(0));
  loop.Step = 1;
  loop.eStep = MakeLink<&Hub::wIn>(0, &hub);
  const EventLink run = MakeLink<&For::wRun>(0, &loop);
  for (auto _ : state) {
    FireNull(run);
  }
  benchmark::DoNotOptimize(first.Sum + second.Sum);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ForThroughHub)->Arg(256)->Arg(65536);

}  // namespace
}  // namespace vostrel
