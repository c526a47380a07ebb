// Whole batch runs inside one process: the root schema built, the count
// typed in, "Расчитать" pressed and the table written by the network. The
// items per second are values per second of the complete run; the step from
// one count to the next shows that a run grows linearly with its values.
// The whole program is timed beside bench/table.py by bench/jobs.py.
#include <benchmark/benchmark.h>

#include <string>

#include "batch/tool.h"
#include "runtime/dispatch.h"

namespace {

void BM_BatchTable(benchmark::State& state) {
  vostrel::BatchOptions options;
  options.Count = std::to_string(state.range(0));
  const vostrel::PrivateFolder folder;
  for (auto _ : state) {
    vostrel::ResetRuntime();
    const vostrel::TableRun run = vostrel::RunTable(options, folder);
    benchmark::DoNotOptimize(run.Values);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BatchTable)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
