#include "gui/desktop_open.h"

#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>

extern char** environ;

namespace vostrel {

namespace {

int g_running = 0;

// Starts the opener; its process id, or -1.
pid_t Spawn(const QByteArray& opener, const std::string& target) {
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return -1;
  // Every signal unblocked and at its default, whatever this program did with it.
  sigset_t set;
  sigemptyset(&set);
  posix_spawnattr_setsigmask(&attributes, &set);
  sigfillset(&set);
  posix_spawnattr_setsigdefault(&attributes, &set);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string program = opener.toStdString();
  std::string argument = target;
  char* arguments[] = {program.data(), argument.data(), nullptr};
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, program.c_str(), nullptr, &attributes, arguments, environ);
  posix_spawnattr_destroy(&attributes);
  return failed == 0 ? pid : -1;
}

// Reaps the opener when it ends and says whether it succeeded. A process
// descriptor becomes readable when its process ends.
void Watch(pid_t pid, std::function<void()> onFailure) {
  const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (ended < 0) {
    // No way to watch it here: wait for it now rather than leave a zombie.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) onFailure();
    return;
  }
  ++g_running;
  auto* notifier = new QSocketNotifier(ended, QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, pid, ended, onFailure] {
    notifier->setEnabled(false);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(ended);
    --g_running;
    notifier->deleteLater();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) onFailure();
  });
}

}  // namespace

void OpenWithDesktop(const std::string& target, std::function<void()> onFailure) {
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  const pid_t pid = opener.isEmpty() ? -1 : Spawn(QFile::encodeName(opener), target);
  if (pid < 0) {
    onFailure();
    return;
  }
  Watch(pid, std::move(onFailure));
}

int DesktopOpensRunning() { return g_running; }

}  // namespace vostrel
