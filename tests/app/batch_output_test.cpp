/*
 * Tests file replacement on a real temporary folder, and process start-up in forked children. A
 * BatchOutput is prepared first, which reports an unusable target or opens a temporary file beside
 * a regular one, and then delivers its content; destroying it undelivered removes the temporary
 * file. The tests therefore check folder listings as well as content. Descriptor and limit changes
 * would harm the test runner itself, so those tests run in a child and report through its exit
 * code.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "app/batch_output.h"
#include "app/process_start.h"
#include "tests/files/temp_folder.h"

namespace vostrel::testing {
namespace {

// The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits.
mode_t Permissions(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// The umask while it lives.
class Umask {
 public:
  // umask can only be read by setting it, so one call does both. The mask belongs to the whole
  // process, and nested objects restore it correctly because they are destroyed in reverse order.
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
    // The output is destroyed on return, so a caller that lists the folder afterwards sees what is
    // left once its cleanup has run.
    BatchOutput output(folder.Path(name));
    std::string why = output.Prepare();
    return why.empty() ? output.Deliver(bytes) : why;
  }

  TempFolder folder;
  // Fixes the mask for each test, so that expected permissions do not depend on the shell that
  // started the run.
  const Umask mask{022};
};

TEST_F(BatchOutputTest, AFileIsReplacedWholeAndOnlyWhenDelivered) {
  folder.Write("t.txt", "old");
  ::chmod(folder.Path("t.txt").c_str(), 0666);  // more than the umask lets a new file have
  {
    // The inner scope ends this output without a delivery, which is the case the checks after it
    // look at.
    BatchOutput output(folder.Path("t.txt"));
    ASSERT_EQ(output.Prepare(), "");
    // The content goes to a temporary file beside it, with its permissions.
    const std::vector<std::string> names = folder.List();
    // The target and its temporary file. The leading dot sorts before "t", so the temporary one is
    // expected first.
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
  // Counting lines up to at least 3 MiB makes each stretch of the text different, so a lost,
  // repeated or swapped piece would change the result.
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
  // The first source is readable and only the second is missing, so the error has to name the
  // second.
  BatchOutput failing(folder.Path("t.txt"));
  ASSERT_EQ(failing.Prepare(), "");
  EXPECT_EQ(failing.DeliverFiles(missing), "cannot read " + folder.Path("missing") + ": No such file or directory");
}

TEST_F(BatchOutputTest, ANewFileGetsTheUsualPermissions) {
  // The stricter mask overrides the fixture's until the test ends: 0666 without the bits of 027 is
  // 0640.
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
  // The link's target does not exist yet; delivering has to create it in the linked folder, not
  // replace the link with a file.
  std::filesystem::create_symlink("real/missing.txt", folder.Path("dangling.txt"));
  EXPECT_EQ(WriteOutput("link.txt", "new"), "");
  EXPECT_EQ(WriteOutput("dangling.txt", "made"), "");
  EXPECT_TRUE(std::filesystem::is_symlink(folder.Path("link.txt")));
  EXPECT_TRUE(std::filesystem::is_symlink(folder.Path("dangling.txt")));
  EXPECT_EQ(folder.Read("real/target.txt"), "new");
  EXPECT_EQ(folder.Read("real/missing.txt"), "made");
  // Both folders are listed, since a forgotten temporary file could lie beside the link or beside
  // its target.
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
    // Permission bits do not hold root back, so for root the protected folder has to refuse in
    // another way, which gives another error text.
    EXPECT_TRUE(why.ends_with(name == "folder" ? "Is a directory"
                                               : (::geteuid() == 0 ? "Operation not permitted" : "Permission denied")))
        << why;
  }
  EXPECT_EQ(folder.List("locked"), std::vector<std::string>{});
  if (::geteuid() != 0) {  // root may write any file
    folder.Write("read-only.txt", "kept");
    ::chmod(folder.Path("read-only.txt").c_str(), 0444);
    // Renaming a new file over this one would need write permission on the folder alone, so the
    // refusal has to come from looking at the file's own permissions.
    EXPECT_EQ(WriteOutput("read-only.txt", "new"),
              "cannot write " + folder.Path("read-only.txt") + ": Permission denied");
    EXPECT_EQ(folder.Read("read-only.txt"), "kept");
  }
}

// A device has to be opened and written in place. Replacing it by a rename would leave a regular
// file there, which the last check would notice.
TEST_F(BatchOutputTest, WhatIsNoRegularFileIsWrittenDirectly) {
  BatchOutput output("/dev/null");
  EXPECT_EQ(output.Prepare(), "");
  EXPECT_EQ(output.Outcome(), "nothing was written to /dev/null");
  EXPECT_EQ(output.Deliver("table"), "");
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

// In a child process, where the standard descriptors may be closed.
int InChild(void (*test)()) {
  const pid_t child = ::fork();
  // The child leaves through _exit, so it neither goes on with the remaining tests nor flushes
  // output buffers copied from the parent.
  if (child == 0) {
    test();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A death by signal is reported as 100 plus its number, which keeps it apart from the small
  // codes the tests exit with.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// For a closed descriptor fcntl gives -1, which masks to 3 on Linux and so equals none of the
// three access modes.
int AccessMode(int fd) { return ::fcntl(fd, F_GETFL) & O_ACCMODE; }

TEST(ProcessStartTest, ClosedStandardDescriptorsFailAsBefore) {
  EXPECT_EQ(InChild([] {
              for (int fd = 0; fd <= 2; ++fd) ::close(fd);
              if (!PrepareProcess()) ::_exit(1);
              // Each placeholder is open in the wrong direction: input can only be written, output
              // and errors only read. Using one the normal way thus still fails with EBADF, as on
              // a closed descriptor, while its number stays taken.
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
              // Device and inode together identify a file, so comparing them before and after
              // shows that descriptors that were open still lead to the same place.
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
              // Lowers the hard limit too, which an unprivileged process cannot raise again; only
              // the child is affected.
              const rlimit limit{8, 8};
              ::setrlimit(RLIMIT_FSIZE, &limit);
              const int fd = ::memfd_create("limited", MFD_CLOEXEC);
              const char bytes[16] = {};
              if (::write(fd, bytes, sizeof bytes) != 8) ::_exit(2);  // up to the limit
              // The file is now at its limit, so nothing more can be written. The kernel also
              // sends SIGXFSZ, whose default action would kill the child before it could see
              // EFBIG.
              if (::write(fd, bytes, sizeof bytes) != -1 || errno != EFBIG) ::_exit(3);
              // Caught, not ignored: a program started from here gets the default back.
              struct sigaction current {};
              if (::sigaction(SIGXFSZ, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) ::_exit(4);
            }),
            0);
}

}  // namespace
}  // namespace vostrel::testing
