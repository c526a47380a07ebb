#include <gtest/gtest.h>

#include <QCheckBox>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/TClassChildPanel_A515280.h"
#include "app/TClassChildPanel_A5151D0.h"
#include "tests/app/program_fixture.h"
#include "tests/files/file_size_limit.h"
#include "tests/files/lock_holder.h"
#include "tests/support/probes.h"
#include "gui/qt_control.h"

namespace vostrel::testing {
namespace {

// Takes the table values the group sends out, with the line as it stands at
// that moment: the value must leave before its own text is made.
struct TableValues : Element {
  const StrCat* Line = nullptr;
  std::vector<TData> Values;
  std::vector<std::string> LineThen;
  void wIn(TData& record, std::uint16_t) {
    Values.push_back(record);
    Values.back().Next = nullptr;
    LineThen.push_back(Line->Result.str());
  }
};

// The table markup group driven through its host's three inputs, as the main
// window schema drives it; the values it sends out are caught here.
class TableMarkupTest : public WholeProgramTest {
 protected:
  void SetUp() override {
    WholeProgramTest::SetUp();
    sent.Line = Markup().LineText.get();
    root->TableMarkupHost->eOut[0] = MakeLink<&TableValues::wIn>(0, &sent);
    root->TableMarkupHost->eOut[1] = failed.Link();
  }

  TClassChildPanel_A5151D0& Radix() const { return GroupOf<TClassChildPanel_A5151D0>(*Markup().RadixHost); }
  TClassChildPanel_A515280& Width() const { return GroupOf<TClassChildPanel_A515280>(*Markup().WidthHost); }

  // Chooses the number form with the group's own controls.
  void Choose(bool dec, bool word, bool takeSign) {
    Click(dec ? static_cast<Win&>(*Radix().DecRadio) : static_cast<Win&>(*Radix().HexRadio));
    Click(word ? static_cast<Win&>(*Width().WordRadio) : static_cast<Win&>(*Width().ByteRadio));
    if (static_cast<QCheckBox*>(Widget(*Markup().SignCheck))->isChecked() != takeSign) Click(*Markup().SignCheck);
  }

  void Start() {
    TData start;
    root->TableMarkupHost->wIn(start, 0);
  }
  void Add(double value) {
    TData record;
    SetReal(record, value);
    root->TableMarkupHost->wIn(record, 1);
  }
  void Finish() {
    TData end;
    root->TableMarkupHost->wIn(end, 2);
  }
  void Run(const std::vector<double>& values) {
    sent.Values.clear();
    sent.LineThen.clear();
    Start();
    for (double value : values) Add(value);
    Finish();
  }
  std::vector<std::int32_t> SentIntegers() const {
    std::vector<std::int32_t> integers;
    for (const TData& value : sent.Values) {
      EXPECT_EQ(value.Kind, KindInteger);
      integers.push_back(AsInteger(value));
    }
    return integers;
  }
  std::string Table() const { return folder.Read("table.txt"); }

  TableValues sent;
  Probe failed;  // the table could not be written
};

const std::vector<double> kFiveValues = {0, 63.7, 127.5, 255.2, -3};

TEST_F(TableMarkupTest, WorkedExampleInEveryFormSendsEachValueBeforeItsText) {
  const struct {
    bool Dec, Word, TakeSign;
    std::vector<std::int32_t> Integers;
    std::vector<std::string> Numbers;
  } forms[] = {
      {false, false, false, {0, 64, 128, 255, 0}, {"00", "40", "80", "FF", "00"}},
      {true, false, false, {0, 64, 128, 255, 0}, {"000", "064", "128", "255", "000"}},
      {false, false, true, {0, 64, 127, 127, 253}, {"00", "40", "7F", "7F", "FD"}},
      {true, false, true, {0, 64, 127, 127, 253}, {"000", "064", "127", "127", "253"}},
      {false, true, false, {0, 64, 128, 255, 0}, {"0000", "0040", "0080", "00FF", "0000"}},
      {true, true, true, {0, 64, 128, 255, 65533}, {"00000", "00064", "00128", "00255", "65533"}},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(::testing::Message() << "dec " << form.Dec << " word " << form.Word << " sign " << form.TakeSign);
    Choose(form.Dec, form.Word, form.TakeSign);
    Run(kFiveValues);
    std::string line;
    std::vector<std::string> lineBefore;
    for (const std::string& number : form.Numbers) {
      lineBefore.push_back(line);
      line += "&" + number + ", ";
    }
    EXPECT_EQ(Table(), line + "\r\n");
    EXPECT_EQ(SentIntegers(), form.Integers);
    EXPECT_EQ(sent.LineThen, lineBefore);
  }
}

// With the defaults the example gives 27 bytes; every run starts the file
// afresh and has the shell open it once.
TEST_F(TableMarkupTest, EachRunRewritesTheTableAndHasTheShellOpenItOnce) {
  folder.Write("table.txt", std::string(100, 'x'));
  Run(kFiveValues);
  EXPECT_EQ(Table(), "&00, &40, &80, &FF, &00, \r\n");
  ASSERT_EQ(platform.ShellRequests.size(), 1u);
  const ShellRequest& request = platform.ShellRequests[0];
  EXPECT_EQ(request.Verb, "open");
  EXPECT_EQ(request.File, "table.txt");
  EXPECT_EQ(request.Parameters, "");
  EXPECT_EQ(request.Folder, "");
  EXPECT_EQ(request.ShowMode, 1);
  EXPECT_TRUE(platform.Trashed.empty());  // deleted for good, not moved to the trash

  Run({255.5});
  EXPECT_EQ(Table(), "&FF, \r\n");
  Run({});
  EXPECT_EQ(Table(), "\r\n");
  EXPECT_EQ(ShellFiles(), (std::vector<std::string>{"table.txt", "table.txt", "table.txt"}));
}

// A table.txt that is a folder, a folder nobody may write into, a disk that
// fills up mid-run and a table.txt another program holds under a lock: every
// line that does not reach the file whole says the table could not be
// written, and so does the end in place of having the shell open the file.
// What another program holds stays untouched.
TEST_F(TableMarkupTest, ATableThatCannotBeWrittenIsReportedAndNeverOpened) {
  const std::vector<double> ones(40, 1.0);  // two lines of 16 entries (82 bytes each), then the rest
  const struct {
    const char* Name;
    std::function<bool(TempFolder&)> Arrange;  // false: not possible here
    std::size_t Reports;
  } cases[] = {
      {"a folder", [](TempFolder& f) { f.MakeFolder("table.txt"); return true; }, 4},
      {"read-only", [](TempFolder& f) { return f.Protect(""); }, 4},
      {"full disk", [](TempFolder&) { return true; }, 3},  // the first line fits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TempFolder place;
    std::filesystem::current_path(place.Path());
    if (!c.Arrange(place)) continue;
    failed.Received.clear();
    platform.ShellRequests.clear();
    {
      std::optional<FileSizeLimit> fullDisk;
      if (std::string_view(c.Name) == "full disk") fullDisk.emplace(100);
      Run(ones);
    }
    EXPECT_EQ(failed.Received.size(), c.Reports);
    EXPECT_TRUE(platform.ShellRequests.empty());
    std::filesystem::current_path(folder.Path());
  }

  {
    folder.Write("table.txt", "another program's table");
    const LockHolder editor(folder.Path("table.txt"));
    ASSERT_TRUE(editor.Held());
    failed.Received.clear();
    Run(kFiveValues);
    EXPECT_EQ(failed.Received.size(), 2U);
    EXPECT_TRUE(platform.ShellRequests.empty());
    EXPECT_EQ(Table(), "another program's table");
  }
  // The next run starts afresh.
  failed.Received.clear();
  Run(kFiveValues);
  EXPECT_EQ(Table(), "&00, &40, &80, &FF, &00, \r\n");
  EXPECT_TRUE(failed.Received.empty());
  EXPECT_EQ(ShellFiles(), std::vector<std::string>{"table.txt"});
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST_F(TableMarkupTest, EntriesAreCutIntoLinesOfTheCountPerLine) {
  const std::vector<double> ones(205, 1.0);
  const std::string one = "&01, ";
  const struct {
    const char* Prefix;
    const char* Separator;
    const char* PerLine;
    std::vector<double> Values;
    std::string Table;
  } cases[] = {
      {"&", ", ", "2", kFiveValues, "&00, &40, \r\n&80, &FF, \r\n&00, \r\n"},
      {"&", ", ", "5", kFiveValues, "&00, &40, &80, &FF, &00, \r\n\r\n"},
      {"&", ", ", "1", {0, 63.7}, "&00, \r\n&40, \r\n\r\n"},
      // No count of at least 1: the comparison fails at once, one entry a line.
      {"&", ", ", "0", {0, 63.7}, "&00, \r\n&40, \r\n\r\n"},
      {"&", ", ", "-3", {0, 63.7}, "&00, \r\n&40, \r\n\r\n"},
      {"&", ", ", "-", {0, 63.7}, "&00, \r\n&40, \r\n\r\n"},  // no integer: counts as 0
      {"", "", "16", kFiveValues, "004080FF00\r\n"},
      {"0x", ",", "3", kFiveValues, "0x00,0x40,0x80,\r\n0xFF,0x00,\r\n"},
      {"&", ", ", "100", ones, Repeat(one, 100) + "\r\n" + Repeat(one, 100) + "\r\n" + Repeat(one, 5) + "\r\n"},
      // The count wraps from 100 to 1 before it can reach 101: one line.
      {"&", ", ", "101", ones, Repeat(one, 205) + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.PerLine);
    Type(*Markup().PrefixEdit, c.Prefix);
    Type(*Markup().SeparatorEdit, c.Separator);
    Type(*Markup().PerLineEdit, c.PerLine);
    Run(c.Values);
    EXPECT_EQ(Table(), c.Table);
  }
}

TEST_F(TableMarkupTest, SettingsAreReadAfreshForEveryEntry) {
  Start();
  Add(0);
  Type(*Markup().PrefixEdit, "#");
  Type(*Markup().SeparatorEdit, ";");
  Add(63.7);
  Click(*Radix().DecRadio);
  Add(63.7);
  Click(*Width().WordRadio);
  Add(63.7);
  Type(*Markup().PerLineEdit, "2");  // the fifth entry finds its line over full
  Add(-1);
  Finish();
  EXPECT_EQ(Table(), "&00, #40;#064;#00064;#00000;\r\n\r\n");
}

// The panels' range conversion, value by value, in both forms.
TEST_F(TableMarkupTest, ValuesAreLimitedRoundedHalfToEvenAndComplemented) {
  const struct {
    bool Word, TakeSign;
    double Value;
    std::int32_t Integer;
    const char* Hex;
    const char* Dec;
  } cases[] = {
      {false, false, 63.7, 64, "40", "064"},       {false, false, -3, 0, "00", "000"},
      {false, false, 300, 255, "FF", "255"},       {false, false, 7, 7, "07", "007"},
      {false, false, 0.4, 0, "00", "000"},         {false, false, 0.5, 0, "00", "000"},
      {false, false, 1.5, 2, "02", "002"},         {false, false, 254.5, 254, "FE", "254"},
      {false, false, 255.5, 255, "FF", "255"},     {false, true, -1, 255, "FF", "255"},
      {false, true, -128, 128, "80", "128"},       {false, true, -128.5, 128, "80", "128"},
      {false, true, 200, 127, "7F", "127"},        {false, true, 127.5, 127, "7F", "127"},
      {false, true, -0.4, 0, "00", "000"},         {false, true, -0.6, 255, "FF", "255"},
      {true, true, -40000, 32768, "8000", "32768"}, {true, true, 40000, 32767, "7FFF", "32767"},
      {true, true, -32768, 32768, "8000", "32768"}, {true, true, 32767, 32767, "7FFF", "32767"},
      {true, true, -32768.4, 32768, "8000", "32768"}, {true, true, -1, 65535, "FFFF", "65535"},
      {true, false, 70000, 65535, "FFFF", "65535"}, {true, false, 2.5, 2, "0002", "00002"},
      {true, false, 7, 7, "0007", "00007"},         {true, false, -1, 0, "0000", "00000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Value << " word " << c.Word << " sign " << c.TakeSign);
    for (bool dec : {false, true}) {
      Choose(dec, c.Word, c.TakeSign);
      Run({c.Value});
      EXPECT_EQ(Table(), std::string("&") + (dec ? c.Dec : c.Hex) + ", \r\n");
      EXPECT_EQ(SentIntegers(), std::vector<std::int32_t>{c.Integer});
    }
  }
}

}  // namespace
}  // namespace vostrel::testing
