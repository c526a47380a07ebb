/*
 * Times three basic operations on records: sending an integer down a chain of linked elements,
 * pulling one from a source, and copying a record that holds text. The first two reset the runtime
 * and enable dispatch before using a link; the copy does neither.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/dispatch.h"

namespace vostrel {
namespace {

struct Relay : Element {
  EventLink eOut;
  void wIn(TData& record, std::uint16_t) { ForwardInteger(record, eOut, record.IntValue + 1); }
};

struct Source : Element {
  void vValue(TData& record, std::uint16_t) { SetInteger(record, 42); }
};

// One firing through a chain of kHops pass-through elements: time per hop.
void BM_DispatcherHop(benchmark::State& state) {
  ResetRuntime();
  EnableDispatch();
  constexpr int kHops = 1000;
  std::vector<Relay> relays(kHops);
  // Links hold element addresses, so the vector must not grow after this. Relay 999 stays unlinked
  // and ends the chain; fired with 0, it receives 999.
  for (int i = 0; i + 1 < kHops; ++i) relays[i].eOut = MakeLink<&Relay::wIn>(0, &relays[i + 1]);
  const EventLink first = MakeLink<&Relay::wIn>(0, &relays[0]);
  for (auto _ : state) {
    FireInteger(first, 0);
  }
  state.SetItemsProcessed(state.iterations() * kHops);  // hops per second
}
BENCHMARK(BM_DispatcherHop);

void BM_Pull(benchmark::State& state) {
  ResetRuntime();
  EnableDispatch();
  Source source;
  const EventLink pin = MakeLink<&Source::vValue>(0, &source);
  TData incoming;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TakeInteger(incoming, pin, 0));
  }
}
BENCHMARK(BM_Pull);

void BM_CopyRecordWithText(benchmark::State& state) {
  TData record;
  SetText(record, ByteString(std::string(static_cast<std::size_t>(state.range(0)), 'x')));
  for (auto _ : state) {
    // The copy dies within the iteration, so its release is timed too.
    TData copy = record;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyRecordWithText)->Arg(16)->Arg(1 << 20);

}  // namespace
}  // namespace vostrel
