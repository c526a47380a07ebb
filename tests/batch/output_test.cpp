#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/output.h"
#include "app/process_start.h"
#include "tests/files/lock_holder.h"
#include "tests/files/temp_folder.h"

namespace vostrel::testing {
namespace {

mode_t Permissions(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// The umask while it lives.
class Umask {
 public:
  explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
  ~Umask() { ::umask(previous_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t previous_;
};

class BatchOutputTest : public ::testing::Test {
 protected:
  // Prepared and delivered: empty, else why not.
  std::string WriteOutput(const std::string& name, const std::string& bytes) {
    BatchOutput output(folder.Path(name));
    std::string why = output.Prepare();
    return why.empty() ? output.Deliver(bytes) : why;
  }

  TempFolder folder;
  const Umask mask{022};
};

TEST_F(BatchOutputTest, AFileIsReplacedWholeAndOnlyWhenDelivered) {
  folder.Write("t.txt", "old");
  ::chmod(folder.Path("t.txt").c_str(), 0666);  // more than the umask lets a new file have
  {
    BatchOutput output(folder.Path("t.txt"));
    ASSERT_EQ(output.Prepare(), "");
    // The content goes to a temporary file beside it, with its permissions.
    const std::vector<std::string> names = folder.List();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].rfind(".t.txt.vostrel-", 0), 0u);
    EXPECT_EQ(Permissions(folder.Path(names[0])), 0666);
    EXPECT_EQ(output.Outcome(), folder.Path("t.txt") + " was left unchanged");
  }
  EXPECT_EQ(folder.List(), std::vector<std::string>{"t.txt"});  // not delivered: the temporary file went
  EXPECT_EQ(folder.Read("t.txt"), "old");

  EXPECT_EQ(WriteOutput("t.txt", "new"), "");
  EXPECT_EQ(folder.Read("t.txt"), "new");
  EXPECT_EQ(Permissions(folder.Path("t.txt")), 0666);
  EXPECT_EQ(folder.List(), std::vector<std::string>{"t.txt"});

  // Streamed in pieces, one source after the other: a source longer than
  // one piece, and an empty one, arrive whole and in order.
  std::string longer;
  for (int i = 0; longer.size() < (std::size_t{3} << 20); ++i) longer += std::to_string(i) + "\r\n";
  folder.Write("source", longer);
  folder.Write("empty", "");
  folder.Write("last", "end\r\n");
  const std::filesystem::path sources[] = {folder.Path("source"), folder.Path("empty"), folder.Path("last")};
  BatchOutput output(folder.Path("t.txt"));
  ASSERT_EQ(output.Prepare(), "");
  EXPECT_EQ(output.DeliverFiles(sources), "");
  EXPECT_EQ(folder.Read("t.txt"), longer + "end\r\n");

  // A missing source fails the delivery before anything is written.
  const std::filesystem::path missing[] = {folder.Path("last"), folder.Path("missing")};
  BatchOutput failing(folder.Path("t.txt"));
  ASSERT_EQ(failing.Prepare(), "");
  EXPECT_EQ(failing.DeliverFiles(missing), "cannot read " + folder.Path("missing") + ": No such file or directory");
}

TEST_F(BatchOutputTest, ANewFileGetsTheUsualPermissions) {
  const Umask strict(027);
  EXPECT_EQ(WriteOutput("new.txt", "x"), "");
  EXPECT_EQ(Permissions(folder.Path("new.txt")), 0640);
  BatchOutput never(folder.Path("never.txt"));
  EXPECT_EQ(never.Prepare(), "");
  EXPECT_EQ(never.Outcome(), folder.Path("never.txt") + " was not created");
}

TEST_F(BatchOutputTest, ALinkIsFollowedAndStays) {
  folder.MakeFolder("real");
  folder.Write("real/target.txt", "old");
  std::filesystem::create_symlink("real/target.txt", folder.Path("link.txt"));
  std::filesystem::create_symlink("real/missing.txt", folder.Path("dangling.txt"));
  EXPECT_EQ(WriteOutput("link.txt", "new"), "");
  EXPECT_EQ(WriteOutput("dangling.txt", "made"), "");
  EXPECT_TRUE(std::filesystem::is_symlink(folder.Path("link.txt")));
  EXPECT_TRUE(std::filesystem::is_symlink(folder.Path("dangling.txt")));
  EXPECT_EQ(folder.Read("real/target.txt"), "new");
  EXPECT_EQ(folder.Read("real/missing.txt"), "made");
  EXPECT_EQ(folder.List("real"), (std::vector<std::string>{"missing.txt", "target.txt"}));
  EXPECT_EQ(folder.List(), (std::vector<std::string>{"dangling.txt", "link.txt", "real"}));
}

TEST_F(BatchOutputTest, WhatCannotBeWrittenIsSaidBeforeTheRun) {
  folder.MakeFolder("folder");
  folder.MakeFolder("locked");
  if (!folder.Protect("locked")) GTEST_SKIP() << "no way to protect a folder here";
  for (const std::string name : {"folder", "locked/t.txt"}) {
    BatchOutput output(folder.Path(name));
    const std::string why = output.Prepare();
    EXPECT_EQ(why.rfind("cannot write " + folder.Path(name) + ": ", 0), 0u) << why;
    EXPECT_TRUE(why.ends_with(name == "folder" ? "Is a directory"
                                               : (::geteuid() == 0 ? "Operation not permitted" : "Permission denied")))
        << why;
  }
  EXPECT_EQ(folder.List("locked"), std::vector<std::string>{});
  if (::geteuid() != 0) {  // root may write any file
    folder.Write("read-only.txt", "kept");
    ::chmod(folder.Path("read-only.txt").c_str(), 0444);
    EXPECT_EQ(WriteOutput("read-only.txt", "new"),
              "cannot write " + folder.Path("read-only.txt") + ": Permission denied");
    EXPECT_EQ(folder.Read("read-only.txt"), "kept");
  }
}

TEST_F(BatchOutputTest, WhatIsNoRegularFileIsWrittenDirectly) {
  BatchOutput output("/dev/null");
  EXPECT_EQ(output.Prepare(), "");
  EXPECT_EQ(output.Outcome(), "nothing was written to /dev/null");
  EXPECT_EQ(output.Deliver("table"), "");
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

// A descriptor open on a file of the test folder while it lives.
class OpenFile {
 public:
  OpenFile(const std::string& path, int flags) : fd_(::open(path.c_str(), flags | O_CLOEXEC)) {}
  int Get() const { return fd_.Get(); }
  std::string Number() const { return std::to_string(fd_.Get()); }

 private:
  FileDescriptor fd_;
};

ino_t Inode(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_ino;
}

// A link to one of the process's descriptors writes that descriptor, as
// "-" writes standard output: an appending one adds, a shared one goes on
// where it stands, and the file behind it is never replaced.
TEST_F(BatchOutputTest, ADescriptorLinkWritesTheDescriptorItself) {
  for (const std::string list : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/", "link to /dev/fd/"}) {
    for (const bool append : {true, false}) {
      SCOPED_TRACE(list + (append ? " appending" : " shared"));
      folder.Write("log.txt", "OLD\n");
      const ino_t before = Inode(folder.Path("log.txt"));
      const OpenFile log(folder.Path("log.txt"), O_WRONLY | (append ? O_APPEND : 0));
      ASSERT_GE(log.Get(), 0);
      if (!append) {
        ASSERT_EQ(::lseek(log.Get(), 0, SEEK_END), 4);
      }
      std::string name = list + log.Number();
      if (list.starts_with("link")) {
        std::filesystem::create_symlink("/dev/fd/" + log.Number(), folder.Path("out"));
        name = folder.Path("out");
      }
      BatchOutput output(name);
      ASSERT_EQ(output.Prepare(), "");
      EXPECT_EQ(output.Deliver("new\n"), "");
      ASSERT_EQ(::write(log.Get(), "after\n", 6), 6);
      EXPECT_EQ(folder.Read("log.txt"), "OLD\nnew\nafter\n");
      EXPECT_EQ(Inode(folder.Path("log.txt")), before);
      std::filesystem::remove(folder.Path("out"));
      EXPECT_EQ(folder.List(), std::vector<std::string>{"log.txt"});
    }
  }

  // One not open, or open only for reading, cannot be written.
  folder.Write("read.txt", "kept");
  const OpenFile reading(folder.Path("read.txt"), O_RDONLY);
  for (const std::string& name : {"/dev/fd/" + reading.Number(), std::string("/proc/self/fd/999999")}) {
    BatchOutput output(name);
    const std::string why = output.Prepare();
    EXPECT_TRUE(why.starts_with("cannot write " + name + ": ")) << why;
    EXPECT_EQ(output.Outcome(), "nothing was written to " + name);
  }
  EXPECT_EQ(folder.Read("read.txt"), "kept");
}

// Standard output and standard error named as files, as a shell's
// ">> log" and "2>> log" leave them.
TEST_F(BatchOutputTest, DevStdoutAndStderrKeepWhatTheirFilesHeld) {
  for (const int standard : {STDOUT_FILENO, STDERR_FILENO}) {
    folder.Write("log.txt", "OLD\n");
    const pid_t child = ::fork();
    if (child == 0) {
      const int log = ::open(folder.Path("log.txt").c_str(), O_WRONLY | O_APPEND);
      if (log < 0 || ::dup2(log, standard) != standard) ::_exit(1);
      BatchOutput output(standard == STDOUT_FILENO ? "/dev/stdout" : "/dev/stderr");
      ::_exit(output.Prepare().empty() && output.Deliver("table\n").empty() ? 0 : 2);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(folder.Read("log.txt"), "OLD\ntable\n");
  }
}

// Another process's open file is added to, never replaced or overwritten.
TEST_F(BatchOutputTest, AnotherProcesssOpenFileIsAddedTo) {
  folder.Write("theirs.txt", "OLD\n");
  const ino_t before = Inode(folder.Path("theirs.txt"));
  const OpenFile theirs(folder.Path("theirs.txt"), O_WRONLY);
  int release[2];
  ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    ::close(release[1]);
    char ignored;
    (void)!::read(release[0], &ignored, 1);  // until the test closes its end
    ::_exit(0);
  }
  ::close(release[0]);
  BatchOutput output("/proc/" + std::to_string(holder) + "/fd/" + theirs.Number());
  EXPECT_EQ(output.Prepare(), "");
  EXPECT_EQ(output.Deliver("new\n"), "");
  ::close(release[1]);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(folder.Read("theirs.txt"), "OLD\nnew\n");
  EXPECT_EQ(Inode(folder.Path("theirs.txt")), before);
}

// The terminal a name leads to is found before the run, whether it is
// named as a device or through a descriptor; a file or /dev/null is none.
TEST_F(BatchOutputTest, ATerminalIsKnownBeforeTheRun) {
  const FileDescriptor terminal(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(terminal.Open());
  ASSERT_EQ(::grantpt(terminal.Get()), 0);
  ASSERT_EQ(::unlockpt(terminal.Get()), 0);
  const std::string device = ::ptsname(terminal.Get());
  const OpenFile screen(device, O_RDWR | O_NOCTTY);
  ASSERT_GE(screen.Get(), 0);
  folder.Write("file.txt", "");
  const struct {
    std::string Name;
    bool Terminal;
  } cases[] = {
      {device, true},       {"/dev/fd/" + screen.Number(), true}, {"/proc/self/fd/" + screen.Number(), true},
      {"/dev/null", false}, {folder.Path("file.txt"), false},
  };
  for (const auto& c : cases) {
    BatchOutput output(c.Name);
    ASSERT_EQ(output.Prepare(), "") << c.Name;
    EXPECT_EQ(output.Terminal(), c.Terminal) << c.Name;
  }
}

// A file that another program holds under a lock (the window writing its
// table, a reader that locks) is not replaced, whether the lock was there
// before the run or taken while it ran; nothing is left behind.
TEST_F(BatchOutputTest, ALockedFileIsLeftAlone) {
  folder.Write("t.txt", "held");
  const std::string path = folder.Path("t.txt");
  {
    const LockHolder window(path);
    ASSERT_TRUE(window.Held());
    BatchOutput output(path);
    EXPECT_EQ(output.Prepare(), "cannot write " + path + ": it is locked by another program");
    EXPECT_EQ(output.Outcome(), path + " was left unchanged");
  }
  {
    const OpenFile reader(path, O_RDONLY);
    ASSERT_EQ(::flock(reader.Get(), LOCK_SH), 0);
    EXPECT_EQ(WriteOutput("t.txt", "new"), "cannot write " + path + ": it is locked by another program");
  }
  {
    BatchOutput output(path);
    ASSERT_EQ(output.Prepare(), "");
    const LockHolder window(path);
    ASSERT_TRUE(window.Held());
    EXPECT_EQ(output.Deliver("new"), "cannot replace " + path + ": it is locked by another program");
  }
  EXPECT_EQ(folder.Read("t.txt"), "held");
  EXPECT_EQ(folder.List(), std::vector<std::string>{"t.txt"});
  EXPECT_EQ(WriteOutput("t.txt", "new"), "");  // free again
  EXPECT_EQ(folder.Read("t.txt"), "new");
}

// Names as long as the folder allows: the temporary name leaves out part
// of the name, never half a character of it.
TEST_F(BatchOutputTest, TheLongestNamesHaveRoomForTheTemporaryFile) {
  std::string cyrillic;
  for (int i = 0; i < 127; ++i) cyrillic += "ж";
  const struct {
    std::string Name;
    std::string Kept;  // what the temporary name keeps of it
  } cases[] = {
      {std::string(240, 'a'), std::string(239, 'a')},
      {std::string(255, 'b'), std::string(239, 'b')},
      {cyrillic + "x", cyrillic.substr(0, 238)},  // byte 239 is the middle of a letter
      {"x" + cyrillic, "x" + cyrillic.substr(0, 238)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name.size());
    folder.Write(c.Name, "old");
    BatchOutput output(folder.Path(c.Name));
    ASSERT_EQ(output.Prepare(), "");
    const std::vector<std::string> names = folder.List();
    ASSERT_EQ(names.size(), 2u);
    const std::string& temporary = names[0] == c.Name ? names[1] : names[0];
    EXPECT_EQ(temporary.substr(0, temporary.size() - 6), "." + c.Kept + ".vostrel-");
    EXPECT_EQ(output.Deliver("new"), "");
    EXPECT_EQ(folder.Read(c.Name), "new");
    std::filesystem::remove(folder.Path(c.Name));
  }
}

// Root replacing another user's file gives the new file that user and
// group, and keeps the set-id bits that the change of owner clears.
TEST_F(BatchOutputTest, AReplacedFileKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  folder.Write("theirs.txt", "old");
  const std::string path = folder.Path("theirs.txt");
  ASSERT_EQ(::chown(path.c_str(), 4321, 8765), 0);
  ASSERT_EQ(::chmod(path.c_str(), 06750), 0);
  EXPECT_EQ(WriteOutput("theirs.txt", "new"), "");
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 4321u);
  EXPECT_EQ(status.st_gid, 8765u);
  EXPECT_EQ(status.st_mode & 07777, 06750u);
  EXPECT_EQ(folder.Read("theirs.txt"), "new");
}

// The current folder while it lives, restored even when it was deleted.
class InFolder {
 public:
  explicit InFolder(const std::string& path) : previous_(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_EQ(::chdir(path.c_str()), 0);
  }
  ~InFolder() { EXPECT_EQ(::fchdir(previous_.Get()), 0); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  FileDescriptor previous_;
};

// A deleted current folder is no obstacle to a full name or standard
// output; a name in it fails before the run, saying why.
TEST_F(BatchOutputTest, ADeletedCurrentFolderStopsOnlyNamesInIt) {
  folder.MakeFolder("gone");
  const InFolder gone(folder.Path("gone"));
  ASSERT_EQ(::rmdir(folder.Path("gone").c_str()), 0);
  EXPECT_EQ(WriteOutput("full.txt", "new"), "");
  EXPECT_EQ(folder.Read("full.txt"), "new");
  BatchOutput standard("-");
  EXPECT_EQ(standard.Prepare(), "");
  BatchOutput relative("t.txt");
  EXPECT_EQ(relative.Prepare(), "cannot write t.txt: the current folder no longer exists");
  EXPECT_EQ(relative.Outcome(), "t.txt was not created");
}

// In a child process, where the standard descriptors may be closed.
int InChild(void (*test)()) {
  const pid_t child = ::fork();
  if (child == 0) {
    test();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

int AccessMode(int fd) { return ::fcntl(fd, F_GETFL) & O_ACCMODE; }

TEST(ProcessStartTest, ClosedStandardDescriptorsFailAsBefore) {
  EXPECT_EQ(InChild([] {
              for (int fd = 0; fd <= 2; ++fd) ::close(fd);
              if (!PrepareProcess()) ::_exit(1);
              if (AccessMode(0) != O_WRONLY || AccessMode(1) != O_RDONLY || AccessMode(2) != O_RDONLY) ::_exit(2);
              char byte = 'x';
              if (::read(0, &byte, 1) != -1 || errno != EBADF) ::_exit(3);
              if (::write(1, &byte, 1) != -1 || errno != EBADF) ::_exit(4);
              if (::write(2, &byte, 1) != -1 || errno != EBADF) ::_exit(5);
              // The next file opened no longer becomes standard output.
              if (::open("/dev/null", O_RDONLY) <= 2) ::_exit(6);
            }),
            0);
  EXPECT_EQ(InChild([] {
              struct stat before[3] {}, after[3] {};
              ::close(1);
              for (const int fd : {0, 2}) ::fstat(fd, &before[fd]);
              if (!PrepareProcess()) ::_exit(1);
              for (const int fd : {0, 2}) {
                ::fstat(fd, &after[fd]);
                if (before[fd].st_ino != after[fd].st_ino || before[fd].st_dev != after[fd].st_dev) ::_exit(2);
              }
              if (AccessMode(1) != O_RDONLY) ::_exit(3);
            }),
            0);
}

TEST(ProcessStartTest, AFileSizeLimitFailsTheWriteInsteadOfKilling) {
  EXPECT_EQ(InChild([] {
              if (!PrepareProcess()) ::_exit(1);
              const rlimit limit{8, 8};
              ::setrlimit(RLIMIT_FSIZE, &limit);
              const int fd = ::memfd_create("limited", MFD_CLOEXEC);
              const char bytes[16] = {};
              if (::write(fd, bytes, sizeof bytes) != 8) ::_exit(2);  // up to the limit
              if (::write(fd, bytes, sizeof bytes) != -1 || errno != EFBIG) ::_exit(3);
              // Caught, not ignored: a program started from here gets the default back.
              struct sigaction current {};
              if (::sigaction(SIGXFSZ, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) ::_exit(4);
            }),
            0);
}

}  // namespace
}  // namespace vostrel::testing
