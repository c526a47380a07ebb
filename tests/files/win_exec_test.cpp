#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/win_exec.h"
#include "tests/files/temp_folder.h"
#include "tests/support/probes.h"

namespace vostrel {
namespace {

using testing::Source;
using testing::Text;

class WinExecTest : public testing::NetworkTest {};

// Verb, file, parameters, folder and show mode reach the shell as separate
// values, exactly as given: characters a shell would interpret stay text.
TEST_F(WinExecTest, HandsTheShellSeparateValues) {
  struct Case {
    const char* file;
    const char* params;
    const char* folder;
    const char* verb;
    std::uint8_t show;
  } cases[] = {
      {"table.txt", "", "", "open", 1},  // no parameters, no folder: the current one
      {"https://vostrel.example/", "", "", "open", 1},
      {"a b; rm -rf ~ `x` $(y).txt", "--x \"q\" | z", "/tmp/f g", "print", 3},
  };
  for (const auto& c : cases) {
    WinExec exec;
    exec.FileName = c.file;
    exec.Params = c.params;
    exec.Folder = c.folder;
    exec.Verb = c.verb;
    exec.ShowMode = c.show;
    FireNull(MakeLink<&WinExec::wShellOpen>(0, &exec));
    ASSERT_FALSE(platform.ShellRequests.empty());
    const ShellRequest& r = platform.ShellRequests.back();
    EXPECT_EQ(r.File, c.file);
    EXPECT_EQ(r.Parameters, c.params);
    EXPECT_EQ(r.Folder, c.folder);
    EXPECT_EQ(r.Verb, c.verb);
    EXPECT_EQ(r.ShowMode, c.show);
  }
  EXPECT_EQ(platform.ShellRequests.size(), 3U);
}

// File, parameters, folder and verb are read in that order: connected pins
// first, then the properties, then the event's values.
TEST_F(WinExecTest, ReadsItsPinsInOrder) {
  WinExec exec;
  exec.Verb = "open";
  TData folder = Text("/work");
  TData params = Text("-n");
  TData file = Text("help.txt");
  file.Next = &params;
  params.Next = &folder;
  FireRecord(MakeLink<&WinExec::wShellOpen>(0, &exec), file);

  Source name;
  name.Values = {Text("temp.txt")};
  exec.dFileName = name.Link();
  FireText(MakeLink<&WinExec::wShellOpen>(0, &exec), "-p");

  ASSERT_EQ(platform.ShellRequests.size(), 2U);
  const ShellRequest& first = platform.ShellRequests[0];
  EXPECT_EQ(first.File, "help.txt");
  EXPECT_EQ(first.Parameters, "-n");
  EXPECT_EQ(first.Folder, "/work");
  EXPECT_EQ(first.Verb, "open");
  const ShellRequest& second = platform.ShellRequests[1];
  EXPECT_EQ(second.File, "temp.txt");
  EXPECT_EQ(second.Parameters, "-p");
  EXPECT_EQ(second.Folder, "");
}

// Only a bare name missing from the current folder is looked for among the
// installed files; names with a folder, addresses and names given with a
// working folder go as they are, and so does a name installed nowhere.
TEST_F(WinExecTest, ABareNameMissingHereOpensTheInstalledCopy) {
  testing::TempFolder here;
  testing::TempFolder installed;
  installed.Write("help.txt", "help");
  installed.Write("both.txt", "installed");
  here.Write("both.txt", "here");
  platform.InstalledFiles = installed.Path();
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(here.Path());
  const struct {
    const char* File;
    const char* Folder;
    std::string Opened;
  } cases[] = {
      {"help.txt", "", installed.Path("help.txt")},
      {"both.txt", "", "both.txt"},
      {"temp.txt", "", "temp.txt"},
      {"help.txt", "/elsewhere", "help.txt"},
      {"./help.txt", "", "./help.txt"},
      {"https://vostrel.example/", "", "https://vostrel.example/"},
  };
  for (const auto& c : cases) {
    WinExec exec;
    exec.FileName = c.File;
    exec.Folder = c.Folder;
    exec.Verb = "open";
    FireNull(MakeLink<&WinExec::wShellOpen>(0, &exec));
    ASSERT_FALSE(platform.ShellRequests.empty());
    EXPECT_EQ(platform.ShellRequests.back().File, c.Opened) << c.File;
  }
  std::filesystem::current_path(previous);
}

// A launcher told to create a missing file makes a bare name that is not in
// the working folder there, empty, then asks the shell to open it; it never
// changes what is there, never makes folders, and leaves names with a folder
// in them and addresses alone. Without the property nothing is created.
TEST_F(WinExecTest, CreatesAMissingScratchFileEmptyWhenToldTo) {
  testing::TempFolder here;
  testing::TempFolder elsewhere;
  here.Write("notes.txt", "kept");
  here.MakeFolder("folder.txt");
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(here.Path());
  const struct {
    const char* File;
    std::string Folder;
    bool Create;
    std::string Made;     // the file that then exists, relative to here
    std::string Content;  // what it holds
  } cases[] = {
      {"temp.txt", "", true, "temp.txt", ""},
      {"notes.txt", "", true, "notes.txt", "kept"},
      {"help.txt", "", false, "", ""},
      {"draft.txt", elsewhere.Path(), true, "", ""},  // made in the working folder given
      {"sub/temp.txt", "", true, "", ""},
      {"https://vostrel.example/", "", true, "", ""},
  };
  for (const auto& c : cases) {
    WinExec exec;
    exec.FileName = c.File;
    exec.Folder = ByteString(c.Folder);
    exec.Verb = "open";
    exec.CreateMissing = c.Create;
    FireNull(MakeLink<&WinExec::wShellOpen>(0, &exec));
    ASSERT_FALSE(platform.ShellRequests.empty());
    EXPECT_EQ(platform.ShellRequests.back().File, c.File);
    if (!c.Made.empty()) {
      EXPECT_EQ(here.Read(c.Made), c.Content) << c.File;
    }
  }
  std::filesystem::current_path(previous);
  EXPECT_EQ(here.List(), (std::vector<std::string>{"folder.txt", "notes.txt", "temp.txt"}));
  EXPECT_EQ(elsewhere.List(), (std::vector<std::string>{"draft.txt"}));
  EXPECT_EQ(elsewhere.Read("draft.txt"), "");
  // A folder of that name stays a folder.
  WinExec exec;
  exec.FileName = "folder.txt";
  exec.CreateMissing = true;
  std::filesystem::current_path(here.Path());
  FireNull(MakeLink<&WinExec::wShellOpen>(0, &exec));
  std::filesystem::current_path(previous);
  EXPECT_TRUE(std::filesystem::is_directory(here.Path("folder.txt")));
}

// Sets an environment variable for the length of a test (unsets it for
// nullopt) and puts back what was there.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedVariable() { Set(old_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> old_;
};

TEST(EnglishVersionOfTest, PutsEnBeforeTheExtension) {
  EXPECT_EQ(EnglishVersionOf("help.txt"), "help.en.txt");
  EXPECT_EQ(EnglishVersionOf("read.me.txt"), "read.me.en.txt");
  EXPECT_EQ(EnglishVersionOf("README"), "README.en");
  EXPECT_EQ(EnglishVersionOf(".profile"), ".profile.en");
}

// Under an English interface the help opens in English where the program
// installs an English version: in each place, the current folder first and
// then the installed files, the English name comes before the name itself.
// A Russian interface opens the name as always, and names the program
// installs nothing in English for never change.
TEST_F(WinExecTest, TheHelpOpensInTheInterfacesLanguage) {
  testing::TempFolder installed;
  installed.Write("help.txt", "справка");
  installed.Write("help.en.txt", "help");
  platform.InstalledFiles = installed.Path();
  const std::filesystem::path previous = std::filesystem::current_path();
  const struct {
    const char* Locale;
    const char* File;
    std::vector<const char*> Here;  // what the current folder holds
    std::string Opened;
  } cases[] = {
      {"en_US.UTF-8", "help.txt", {}, installed.Path("help.en.txt")},
      {"C", "help.txt", {}, installed.Path("help.en.txt")},
      {"ru_RU.UTF-8", "help.txt", {}, installed.Path("help.txt")},
      {"en_US.UTF-8", "help.txt", {"help.txt", "help.en.txt"}, "help.en.txt"},
      {"ru_RU.UTF-8", "help.txt", {"help.txt", "help.en.txt"}, "help.txt"},
      // The current folder comes first, also with only the name itself.
      {"en_US.UTF-8", "help.txt", {"help.txt"}, "help.txt"},
      {"ru_RU.UTF-8", "help.txt", {"help.en.txt"}, installed.Path("help.txt")},
      // The table and the scratchpad are the user's files, whatever lies beside them.
      {"en_US.UTF-8", "table.txt", {"table.txt", "table.en.txt"}, "table.txt"},
      {"en_US.UTF-8", "temp.txt", {"temp.en.txt"}, "temp.txt"},
  };
  for (const auto& c : cases) {
    testing::TempFolder here;
    for (const char* name : c.Here) here.Write(name, "here");
    std::filesystem::current_path(here.Path());
    const ScopedVariable language("LANGUAGE", std::nullopt);
    const ScopedVariable locale("LC_ALL", c.Locale);
    WinExec exec;
    exec.FileName = c.File;
    exec.Verb = "open";
    FireNull(MakeLink<&WinExec::wShellOpen>(0, &exec));
    std::filesystem::current_path(previous);
    ASSERT_FALSE(platform.ShellRequests.empty());
    EXPECT_EQ(platform.ShellRequests.back().File, c.Opened) << c.Locale << " " << c.File << " " << c.Here.size();
    EXPECT_EQ(exec.FileName.str(), c.File);
  }
}

// Without installed files there is nothing to say that a name has an
// English version: the name opens as it is.
TEST_F(WinExecTest, WithoutInstalledFilesTheNameGoesAsItIs) {
  testing::TempFolder here;
  here.Write("help.en.txt", "help");
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(here.Path());
  const ScopedVariable language("LANGUAGE", std::nullopt);
  const ScopedVariable locale("LC_ALL", "en_US.UTF-8");
  WinExec exec;
  exec.FileName = "help.txt";
  exec.Verb = "open";
  FireNull(MakeLink<&WinExec::wShellOpen>(0, &exec));
  std::filesystem::current_path(previous);
  ASSERT_EQ(platform.ShellRequests.size(), 1U);
  EXPECT_EQ(platform.ShellRequests.back().File, "help.txt");
}

}  // namespace
}  // namespace vostrel
