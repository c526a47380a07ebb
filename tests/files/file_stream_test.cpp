#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/data_to_file.h"
#include "files/file_stream.h"
#include "tests/files/file_size_limit.h"
#include "tests/files/temp_folder.h"
#include "tests/support/probes.h"

namespace vostrel {
namespace {

using testing::Probe;
using testing::TempFolder;

// A FileStream with a DataToFile writing through it, as the table group joins them.
struct Writer {
  explicit Writer(std::uint8_t mode, const std::string& name = "") {
    file.Mode = mode;
    file.FileName = ByteString(name);
    file.eOpened = opened.Link();
    line.dStream = MakeLink<&FileStream::vStream>(0, &file);
    line.eFailed = lineFailed.Link();
  }
  void Open() { FireNull(MakeLink<&FileStream::wOpen>(0, &file)); }
  void OpenNamed(const std::string& name) { FireText(MakeLink<&FileStream::wOpen>(0, &file), ByteString(name)); }
  void Close() { FireNull(MakeLink<&FileStream::wClose>(1, &file)); }
  void Put(const std::string& text) { FireText(MakeLink<&DataToFile::wPut>(0, &line), ByteString(text)); }
  // What vFailed answers: 1 when the file opened last for writing failed.
  std::int32_t Failed() {
    TData value;
    file.vFailed(value, 0);
    return AsInteger(value);
  }
  Stream* Held() {
    TData value;
    value.Kind = KindNoSource;
    file.vStream(value, 0);
    EXPECT_TRUE(IsStream(value) || IsNull(value));
    return AsStream(value);
  }

  FileStream file;
  DataToFile line;
  Probe opened;
  Probe lineFailed;  // the lines that did not reach the file whole
};

// True when a writer that locks could take the file right now.
bool WritableByOthers(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

class FileStreamTest : public testing::NetworkTest {
 protected:
  TempFolder folder;
};

// In write mode the file always ends where the last write ended: an old,
// longer content goes with the first line, and stays when nothing is written.
TEST_F(FileStreamTest, WriteModeCutsTheFileAtEachWrite) {
  struct Case {
    std::optional<std::string> before;
    std::vector<std::string> lines;
    std::string after;
  } cases[] = {
      {"an old and much longer content\r\n\r\n", {"ab"}, "ab\r\n"},
      {"old", {}, "old"},
      {std::nullopt, {"&00, ", "&40, "}, "&00, \r\n&40, \r\n"},
      {std::nullopt, {}, ""},
      {"x", {"", "\xC0\xFF"}, "\r\n\xC0\xFF\r\n"},
  };
  for (const auto& c : cases) {
    const std::string path = folder.Path("table.txt");
    std::filesystem::remove(path);
    if (c.before) folder.Write("table.txt", *c.before);
    Writer writer(FileStream::Write, path);
    writer.Open();
    for (const std::string& l : c.lines) writer.Put(l);
    EXPECT_EQ(folder.Read("table.txt"), c.before && c.lines.empty() ? *c.before : c.after);
    writer.Close();
    EXPECT_EQ(folder.Read("table.txt"), c.after);
    EXPECT_EQ(writer.Failed(), 0);
  }
}

TEST_F(FileStreamTest, ReadWriteModeKeepsTheContentBeyondTheWrites) {
  folder.Write("data", "abcdefgh");
  Writer writer(FileStream::ReadWrite, folder.Path("data"));
  writer.Open();
  writer.Put("XY");
  ASSERT_NE(writer.Held(), nullptr);
  EXPECT_EQ(writer.Held()->ReadAll(), "XY\r\nefgh");
  writer.Close();
  EXPECT_EQ(folder.Read("data"), "XY\r\nefgh");

  Writer fresh(FileStream::ReadWrite, folder.Path("new"));
  fresh.Open();
  fresh.Close();
  EXPECT_TRUE(folder.Exists("new"));
  EXPECT_EQ(folder.Read("new"), "");
}

// Reading opens existing files only; writes through such a stream do nothing.
TEST_F(FileStreamTest, ReadModeOpensOnlyAnExistingFile) {
  folder.Write("data", "content");
  folder.MakeFolder("sub");
  struct Case {
    std::uint8_t mode;
    std::string name;
    bool opens;
  } cases[] = {
      {FileStream::Read, "data", true},  {7, "data", true},  // every other mode reads
      {FileStream::Read, "missing", false}, {FileStream::Read, "sub", false}, {FileStream::Read, "", false},
  };
  for (const auto& c : cases) {
    Writer reader(c.mode, c.name.empty() ? "" : folder.Path(c.name));
    reader.Open();
    ASSERT_EQ(reader.opened.Received.size(), 1U);
    EXPECT_EQ(reader.opened.Received[0].Kind, KindStream);  // a stream value, holding none when not opened
    Stream* held = AsStream(reader.opened.Received[0]);
    EXPECT_EQ(held, reader.Held());
    EXPECT_EQ(held != nullptr, c.opens) << c.name;
    if (held) {
      EXPECT_EQ(held->ReadAll(), "content");
      reader.Put("overwritten?");
    }
    EXPECT_FALSE(folder.Exists("missing"));
  }
  EXPECT_EQ(folder.Read("data"), "content");
}

// A file that cannot be opened or created still gives a stream in write
// modes; its writes do nothing, nothing is created anywhere, and the element
// reads as failed until it opens the next file.
TEST_F(FileStreamTest, UnopenableFileGivesAStreamThatWritesNothing) {
  folder.MakeFolder("sub");
  folder.MakeFolder("locked");
  const bool protectedFolder = folder.Protect("locked");
  std::vector<std::string> names = {folder.Path("no/such/folder/table.txt"), folder.Path("sub"), "",
                                    folder.Path("cut") + std::string("\0.txt", 5)};
  if (protectedFolder) names.push_back(folder.Path("locked/table.txt"));
  for (std::uint8_t mode : {FileStream::Write, FileStream::ReadWrite}) {
    for (const std::string& name : names) {
      Writer writer(mode, name);
      writer.Open();
      ASSERT_EQ(writer.opened.Received.size(), 1U);
      Stream* held = AsStream(writer.opened.Received[0]);
      ASSERT_NE(held, nullptr) << name;
      EXPECT_EQ(held, writer.Held());
      EXPECT_EQ(writer.Failed(), 1) << name;
      writer.Put("lost");
      EXPECT_EQ(writer.lineFailed.Received.size(), 1U);
      EXPECT_EQ(held->ReadAll(), "");
      writer.Close();
      EXPECT_EQ(writer.Failed(), 1) << name;
      writer.file.FileName = ByteString(folder.Path("fine.txt"));
      writer.Open();
      EXPECT_EQ(writer.Failed(), 0);
      writer.Close();
      std::filesystem::remove(folder.Path("fine.txt"));
    }
  }
  EXPECT_EQ(folder.List(), (std::vector<std::string>{"locked", "sub"}));
  EXPECT_TRUE(folder.List("sub").empty());
  if (protectedFolder) {
    EXPECT_TRUE(folder.List("locked").empty());
  }
}

// Others may read a file while it is open, but nobody else may write it:
// another writing stream gets nothing, a reading one is refused, a plain
// reader reads; closing lets the next one in.
TEST_F(FileStreamTest, OpenFileMayBeReadButNotWrittenByOthers) {
  const std::string path = folder.Path("table.txt");
  Writer first(FileStream::Write, path);
  first.Open();
  first.Put("first");
  EXPECT_FALSE(WritableByOthers(path));
  EXPECT_EQ(folder.Read("table.txt"), "first\r\n");

  Writer second(FileStream::Write, path);
  second.Open();
  second.Put("second");
  EXPECT_EQ(second.Failed(), 1);
  EXPECT_EQ(first.Failed(), 0);
  Writer reader(FileStream::Read, path);
  reader.Open();
  EXPECT_EQ(reader.Held(), nullptr);
  EXPECT_EQ(folder.Read("table.txt"), "first\r\n");

  first.Close();
  EXPECT_TRUE(WritableByOthers(path));
  second.Open();
  second.Put("second");
  EXPECT_EQ(folder.Read("table.txt"), "second\r\n");
  second.Close();

  // Readers share the file and keep writers out.
  Writer readerA(FileStream::Read, path);
  Writer readerB(FileStream::Read, path);
  readerA.Open();
  readerB.Open();
  EXPECT_NE(readerA.Held(), nullptr);
  EXPECT_NE(readerB.Held(), nullptr);
  EXPECT_FALSE(WritableByOthers(path));
}

// A disk that fills up mid-line: the lines written whole stay, the rest of
// the cut line is lost, and nothing is written after it, not even a line
// that would still fit. The failure outlasts the close. Lines gathered into
// blocks fail alike.
TEST_F(FileStreamTest, FullDiskFailsTheStreamForGood) {
  for (const bool gather : {false, true}) {
  const std::string line(40, 'a');  // 42 bytes with its break
  Writer writer(FileStream::Write, folder.Path("table.txt"));
  writer.file.GatherLines = gather;
  {
    const testing::FileSizeLimit fullAfter(100);
    writer.Open();
    writer.Put(line);
    writer.Put(line);
    EXPECT_EQ(writer.Failed(), 0);
    EXPECT_TRUE(writer.lineFailed.Received.empty());
    writer.Put(line);
    EXPECT_EQ(writer.Failed(), 1);
    writer.Put("");
    EXPECT_EQ(writer.lineFailed.Received.size(), 2U);
    writer.Close();
  }
  EXPECT_EQ(writer.Failed(), 1);
  const std::string table = folder.Read("table.txt");
  EXPECT_EQ(table.size(), 100U);
  EXPECT_EQ(table.substr(0, 84), line + "\r\n" + line + "\r\n");
  }
}

// Gathered lines reach the file in blocks, and all of them by the close; the
// first line still cuts an old content at once. Where the disk fills up
// after many blocks, the same line fails as when each line is written at
// once, and the file ends at the same byte.
TEST_F(FileStreamTest, GatheredLinesFailWhereLinesWrittenAtOnceFail) {
  const auto lineOf = [](int n) {
    std::string line = std::to_string(n);
    return line + std::string(40 - line.size(), '.');
  };
  constexpr int kLines = 20000;  // 840 000 bytes, many blocks
  std::string whole;
  for (int n = 0; n < kLines; ++n) whole += lineOf(n) + "\r\n";
  const std::uint64_t limits[] = {RLIM_INFINITY, whole.size() - 1000, 3 * 65536 + 42 + 29, 300000 + 7, 100};
  for (const std::uint64_t limit : limits) {
    std::string tables[2];
    std::size_t taken[2] = {};
    for (const bool gather : {false, true}) {
      folder.Write("table.txt", std::string(whole.size() + 5000, 'o'));
      Writer writer(FileStream::Write, folder.Path("table.txt"));
      writer.file.GatherLines = gather;
      {
        const testing::FileSizeLimit fullAfter(limit);
        writer.Open();
        for (int n = 0; n < kLines && writer.Failed() == 0; ++n) {
          writer.Put(lineOf(n));
          if (n == 0) {
            EXPECT_EQ(folder.Read("table.txt"), lineOf(0) + "\r\n");
          }
          if (writer.Failed() == 0) ++taken[gather];
        }
        EXPECT_EQ(whole.rfind(folder.Read("table.txt"), 0), 0U) << "what is on disk comes first";
        writer.Close();
      }
      tables[gather] = folder.Read("table.txt");
    }
    EXPECT_EQ(taken[1], taken[0]) << limit;
    EXPECT_EQ(tables[1], tables[0]) << limit;
    EXPECT_EQ(tables[1], whole.substr(0, std::min<std::uint64_t>(limit, whole.size()))) << limit;
    EXPECT_EQ(taken[1], std::min<std::uint64_t>(limit / 42, kLines)) << limit;
  }
  // Room set aside and not used goes back to the disk with the close.
  Writer writer(FileStream::Write, folder.Path("short.txt"));
  writer.file.GatherLines = true;
  writer.Open();
  writer.Put(lineOf(0));
  writer.Put(lineOf(1));
  writer.Close();
  struct stat st {};
  ASSERT_EQ(::stat(folder.Path("short.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 84);
  EXPECT_LT(st.st_blocks * 512, 65536);
}

// A written file that its name no longer leads to when it is closed is not
// the file the name shows: another program renamed its own file over the
// name, or took the name away, while the stream held its lock. The stream
// fails, and what now lies under the name is left as it is.
TEST_F(FileStreamTest, NameThatNoLongerLeadsToTheWrittenFileFailsTheStream) {
  struct Case {
    const char* what;
    void (*change)(const TempFolder&);
    std::optional<std::string> left;  // what the name holds afterwards
  } cases[] = {
      {"renamed over",
       [](const TempFolder& f) {
         f.Write("other.txt", "theirs");
         std::filesystem::rename(f.Path("other.txt"), f.Path("table.txt"));
       },
       "theirs"},
      {"removed", [](const TempFolder& f) { std::filesystem::remove(f.Path("table.txt")); }, std::nullopt},
      {"renamed away",
       [](const TempFolder& f) { std::filesystem::rename(f.Path("table.txt"), f.Path("moved.txt")); },
       std::nullopt},
      {"left alone", [](const TempFolder&) {}, "ours\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder place;
    Writer writer(FileStream::Write, place.Path("table.txt"));
    writer.Open();
    writer.Put("ours");
    c.change(place);
    EXPECT_EQ(writer.Failed(), 0);  // not known before the close
    writer.Close();
    EXPECT_EQ(writer.Failed(), c.left == "ours\r\n" ? 0 : 1);
    EXPECT_EQ(place.Exists("table.txt"), c.left.has_value());
    if (c.left) {
      EXPECT_EQ(place.Read("table.txt"), *c.left);
    }
  }
}

// A second wOpen closes the first file before it opens the next; wClose and
// the element's end close as well.
TEST_F(FileStreamTest, ReopeningClosingAndDestroyingReleaseTheFile) {
  const std::string one = folder.Path("one.txt");
  const std::string two = folder.Path("two.txt");
  Writer writer(FileStream::Write);
  EXPECT_EQ(writer.Held(), nullptr);
  writer.OpenNamed(one);
  writer.OpenNamed(two);
  EXPECT_TRUE(WritableByOthers(one));
  EXPECT_FALSE(WritableByOthers(two));
  writer.Put("line");
  EXPECT_EQ(folder.Read("two.txt"), "line\r\n");
  EXPECT_EQ(folder.Read("one.txt"), "");
  writer.Close();
  EXPECT_EQ(writer.Held(), nullptr);
  EXPECT_TRUE(WritableByOthers(two));
  writer.Put("after close");
  EXPECT_EQ(folder.Read("two.txt"), "line\r\n");

  {
    Writer scoped(FileStream::Write, one);
    scoped.Open();
    EXPECT_FALSE(WritableByOthers(one));
  }
  EXPECT_TRUE(WritableByOthers(one));
}

}  // namespace
}  // namespace vostrel
