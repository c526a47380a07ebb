#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "files/file_tools.h"
#include "tests/files/lock_holder.h"
#include "tests/files/temp_folder.h"
#include "tests/support/probes.h"

namespace vostrel {
namespace {

using testing::Probe;
using testing::TempFolder;

class FileToolsTest : public testing::NetworkTest {
 protected:
  // Deletes name through a FileTools; true when eDeleted fired.
  bool Delete(std::uint8_t permanent, const std::string& name) {
    FileTools tools;
    Probe deleted;
    tools.Permanent = permanent;
    tools.FileName = ByteString(name);
    tools.eDeleted = deleted.Link();
    FireNull(MakeLink<&FileTools::wDelete>(0, &tools));
    for (const TData& d : deleted.Received) EXPECT_EQ(d.Kind, KindNull);
    EXPECT_LE(deleted.Received.size(), 1U);
    return deleted.Received.size() == 1;
  }
  // The files and folders left, as paths below the fixture's root.
  std::set<std::string> Left() const {
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) {
      left.insert(std::filesystem::relative(entry.path(), folder.Path()).string());
    }
    return left;
  }
  TempFolder folder;
};

// Deleting for good: a name or a mask of "*" and "?", regular files only.
// eDeleted fires when no file of the name given is left; a mask is no file.
TEST_F(FileToolsTest, PermanentDeletesMatchingFilesOnly) {
  const std::set<std::string> all = {"a.txt", "b.txt", "ab.txt", "c.log", "[ab].txt", "sub", "sub/d.txt", "d:", "d:/x.txt"};
  struct Case {
    std::string name;
    std::set<std::string> gone;
    bool fired;
  } cases[] = {
      {"a.txt", {"a.txt"}, true},
      {"*.txt", {"a.txt", "b.txt", "ab.txt", "[ab].txt"}, true},
      {"?.txt", {"a.txt", "b.txt"}, true},
      {"*", {"a.txt", "b.txt", "ab.txt", "c.log", "[ab].txt"}, true},  // folders stay
      {"[ab].txt", {"[ab].txt"}, true},                                // "[" is no wildcard
      {"sub/*", {"sub/d.txt"}, true},
      {"d:x.txt", {"d:/x.txt"}, true},  // the split after ":" names the folder "d:"
      {"missing.txt", {}, true},
      {"nothing*", {}, true},
      {"sub", {}, true},  // a folder is not a file
      {"no/such/folder/*", {}, true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(folder.Path());
    std::filesystem::create_directories(folder.Path());
    for (const char* f : {"a.txt", "b.txt", "ab.txt", "c.log", "[ab].txt", "sub/d.txt", "d:/x.txt"}) {
      std::filesystem::create_directories(std::filesystem::path(folder.Path(f)).parent_path());
      folder.Write(f, "x");
    }
    EXPECT_EQ(Delete(1, folder.Path(c.name)), c.fired) << c.name;
    std::set<std::string> expected;
    for (const std::string& f : all) {
      if (!c.gone.count(f)) expected.insert(f);
    }
    EXPECT_EQ(Left(), expected) << c.name;
  }
}

// The names of this program are bare: they name files of the current folder.
TEST_F(FileToolsTest, BareNamesReferToTheCurrentFolder) {
  folder.Write("table.txt", "old");
  folder.Write("other.txt", "keep");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path());
  const bool fired = Delete(1, "table.txt");
  std::filesystem::current_path(previous);
  EXPECT_TRUE(fired);
  EXPECT_EQ(Left(), (std::set<std::string>{"other.txt"}));
}

// In a folder whose entries cannot be removed nothing is deleted, nothing
// fails loudly, and eDeleted stays silent because the files are still there.
TEST_F(FileToolsTest, ReadOnlyFolderKeepsItsFiles) {
  for (const char* sub : {"ro", "ro:"}) {
    folder.MakeFolder(sub);
    folder.Write(std::string(sub) + "/a.txt", "x");
    folder.Write(std::string(sub) + "/b.txt", "x");
    if (!folder.Protect(sub)) GTEST_SKIP() << "no way to protect a folder here";
  }
  struct Case {
    const char* name;
    bool fired;
  } cases[] = {
      {"ro/a.txt", false},
      {"ro/*.txt", true},  // a mask names no file
      // The name is asked after as the deletion read it: a.txt of the folder
      // "ro:", which is still there, not a file "ro:a.txt" of the root.
      {"ro:a.txt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Delete(1, folder.Path(c.name)), c.fired) << c.name;
  EXPECT_EQ(folder.List("ro"), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(folder.List("ro:"), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// Files are deleted in the order the folder lists them, and the first one
// that cannot be deleted ends the call: those after it are left alone.
TEST_F(FileToolsTest, FirstFailedDeletionStopsTheRest) {
  for (const char* f : {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"}) folder.Write(f, "x");
  std::vector<std::string> order;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    order.push_back(entry.path().filename().string());
  }
  const std::string stuck = order[2];
  if (!folder.Protect(stuck)) GTEST_SKIP() << "no way to make a single file undeletable here";
  EXPECT_TRUE(Delete(1, folder.Path("*.txt")));  // a mask names no file
  std::vector<std::string> expected(order.begin() + 2, order.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder.List(), expected);
}

// A file another program holds under a lock is kept whole, and its deletion
// fails like any other (eDeleted does not fire, the rest of a mask stays);
// once the lock is gone it is deleted.
TEST_F(FileToolsTest, FileHeldUnderALockIsKept) {
  folder.Write("table.txt", "another program's table");
  {
    const testing::LockHolder editor(folder.Path("table.txt"));
    ASSERT_TRUE(editor.Held());
    EXPECT_FALSE(Delete(1, folder.Path("table.txt")));
    EXPECT_EQ(folder.Read("table.txt"), "another program's table");
  }
  EXPECT_TRUE(Delete(1, folder.Path("table.txt")));
  EXPECT_FALSE(folder.Exists("table.txt"));
}

// Into the trash: each name of a ";" list goes to the platform's trash.
TEST_F(FileToolsTest, TrashTakesEachNameOfTheList) {
  folder.Write("a.txt", "x");
  folder.Write("b.txt", "x");
  const std::string a = folder.Path("a.txt");
  const std::string b = folder.Path("b.txt");
  EXPECT_TRUE(Delete(0, a + ";;" + b + ";"));
  EXPECT_EQ(platform.Trashed, (std::vector<std::string>{a, b}));
  EXPECT_TRUE(folder.List().empty());

  folder.Write("a.txt", "x");
  platform.TrashSucceeds = false;
  EXPECT_FALSE(Delete(0, a));  // the file is still there
  EXPECT_TRUE(folder.Exists("a.txt"));
  platform.TrashSucceeds = true;
  EXPECT_TRUE(Delete(0, a));
  EXPECT_FALSE(folder.Exists("a.txt"));
}

// A name with a zero byte names no file: nothing is deleted, trashed or
// cut short to a shorter name.
TEST_F(FileToolsTest, NameWithAZeroByteDeletesNothing) {
  folder.Write("a", "x");
  const std::string name = folder.Path("a") + std::string("\0*", 2);
  EXPECT_TRUE(Delete(1, name));
  EXPECT_TRUE(Delete(0, name));
  EXPECT_TRUE(folder.Exists("a"));
  EXPECT_TRUE(platform.Trashed.empty());
}

}  // namespace
}  // namespace vostrel
