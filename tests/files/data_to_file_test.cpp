#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/data_to_file.h"
#include "runtime/stream.h"
#include "tests/support/probes.h"

namespace vostrel {
namespace {

using testing::Integer;
using testing::Real;
using testing::Source;
using testing::Text;

// Keeps every block written to it, one entry per Write call.
class RecordingStream final : public Stream {
 public:
  void Write(const char* bytes, std::size_t size) override { Writes.emplace_back(bytes, size); }
  std::string ReadAll() override { return {}; }
  std::vector<std::string> Writes;
};

class DataToFileTest : public testing::NetworkTest {};

// Each value goes out as its text and CR LF, byte for byte, in a single write.
TEST_F(DataToFileTest, WritesTheValueAsOneLineInOneWrite) {
  struct Case {
    TData value;
    std::string bytes;
  } cases[] = {
      {TData{}, "\r\n"},
      {Text(""), "\r\n"},
      {Integer(42), "42\r\n"},
      {Integer(-128), "-128\r\n"},
      {Text("&FF, "), "&FF, \r\n"},
      {Real(0.5), "0.5\r\n"},
      {Text(std::string("\xC0\xFF\0\n", 4)), std::string("\xC0\xFF\0\n\r\n", 6)},
  };
  for (const auto& c : cases) {
    RecordingStream stream;
    TData streamValue;
    SetStream(streamValue, &stream);
    Source source;
    source.Values = {streamValue};
    DataToFile writer;
    writer.dStream = source.Link();
    FireValue(MakeLink<&DataToFile::wPut>(0, &writer), c.value);
    EXPECT_EQ(stream.Writes, std::vector<std::string>{c.bytes}) << AsText(c.value);
  }
}

// No stream, a null value or a value of another kind: nothing is written and
// nothing else happens. The pull has no fallback to the event's value.
TEST_F(DataToFileTest, WithoutAStreamWritesNothing) {
  RecordingStream stream;
  TData streamValue;
  SetStream(streamValue, &stream);
  TData noStream;
  SetStream(noStream, nullptr);
  for (const TData& answer : {TData{}, Integer(1), Text("table.txt"), noStream}) {
    Source source;
    source.Values = {answer};
    DataToFile writer;
    writer.dStream = source.Link();
    FireValue(MakeLink<&DataToFile::wPut>(0, &writer), streamValue);
    EXPECT_EQ(source.Pulls, 1);
  }
  DataToFile unconnected;
  FireValue(MakeLink<&DataToFile::wPut>(0, &unconnected), streamValue);
  EXPECT_TRUE(stream.Writes.empty());
}

}  // namespace
}  // namespace vostrel
