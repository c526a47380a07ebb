#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "files/data_to_file.h"
#include "files/file_stream.h"
#include "runtime/dispatch.h"
#include "text/str_cat.h"

namespace vostrel {
namespace {

// The table's line collector: StrCat with its first part linked to its own
// result, fed one 6-byte entry per event. Linear: ten times the entries
// should cost about ten times as much.
void BM_LineCollector(benchmark::State& state) {
  ResetRuntime();
  EnableDispatch();
  StrCat line;
  line.dFirst = MakeLink<&StrCat::vResult>(0, &line);
  const EventLink concat = MakeLink<&StrCat::wConcat>(0, &line);
  const EventLink clear = MakeLink<&StrCat::wClear>(1, &line);
  const ByteString entry("&1234,");
  const std::int64_t entries = state.range(0);
  for (auto _ : state) {
    FireNull(clear);
    for (std::int64_t i = 0; i < entries; ++i) FireText(concat, entry);
    benchmark::DoNotOptimize(line.Result.data());
  }
  state.SetItemsProcessed(state.iterations() * entries);
  ResetRuntime();
}
BENCHMARK(BM_LineCollector)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One table line (16 entries of 5 bytes) written through DataToFile into a
// write-mode FileStream: one write and one truncation. The file is reopened
// now and then, untimed, so that it stays small.
void BM_DataToFileLine(benchmark::State& state) {
  ResetRuntime();
  EnableDispatch();
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("vostrel-bench-" + std::to_string(::getpid()) + ".txt");
  FileStream file;
  file.Mode = FileStream::Write;
  file.FileName = ByteString(path.string());
  DataToFile writer;
  writer.dStream = MakeLink<&FileStream::vStream>(0, &file);
  const EventLink open = MakeLink<&FileStream::wOpen>(0, &file);
  const EventLink put = MakeLink<&DataToFile::wPut>(0, &writer);
  std::string text;
  for (int i = 0; i < 16; ++i) text += "&FF, ";
  const ByteString line(text);
  FireNull(open);
  std::int64_t written = 0;
  for (auto _ : state) {
    FireText(put, line);
    if (++written % 4096 == 0) {
      state.PauseTiming();
      FireNull(open);
      state.ResumeTiming();
    }
  }
  state.SetBytesProcessed(written * static_cast<std::int64_t>(line.size() + 2));
  FireNull(MakeLink<&FileStream::wClose>(1, &file));
  std::filesystem::remove(path);
  ResetRuntime();
}
BENCHMARK(BM_DataToFileLine);

}  // namespace
}  // namespace vostrel
