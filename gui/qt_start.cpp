#include "gui/qt_start.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>

#include <QSemaphore>
#include <QString>
#include <QThreadPool>

namespace vostrel {

namespace {

QtMessageHandler previousHandler = nullptr;
int windowSystemCode = 2;
int resourceCode = 3;
std::atomic<bool> windowSystemUp{false};

void WriteError(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

[[noreturn]] void End(int code, const std::string& line) {
  WriteError(line);
  ::_exit(code);
}

// Qt reports a thread it could not start this way, with the system's reason
// in parentheses after it.
constexpr std::string_view kThreadNotStarted = "QThread::start: Thread creation error";

// The reason in parentheses at the end of a message, with them; or nothing.
std::string ReasonOf(const QString& message) {
  const qsizetype open = message.lastIndexOf(QLatin1Char('('));
  if (open < 0 || !message.endsWith(QLatin1Char(')'))) return {};
  return " " + message.mid(open).toStdString();
}

void HandleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    if (!windowSystemUp.load()) End(windowSystemCode, WindowSystemFailure());
    End(resourceCode, "vostrel: the window cannot go on: " + message.section(QLatin1Char('\n'), 0, 0).toStdString() + "\n");
  }
  if ((type == QtWarningMsg || type == QtCriticalMsg) &&
      message.startsWith(QLatin1String(kThreadNotStarted.data(), static_cast<qsizetype>(kThreadNotStarted.size())))) {
    End(resourceCode, "vostrel: cannot start a thread the window needs" + ReasonOf(message) +
                          "; too few processes or too little memory are allowed (ulimit -u, ulimit -v)\n");
  }
  if (previousHandler) previousHandler(type, context, message);
}

// The threads of this process, or -1 when they cannot be counted.
int ThreadsHere() {
  std::error_code error;
  std::filesystem::directory_iterator tasks("/proc/self/task", error);
  if (error) return -1;
  int count = 0;
  for (; tasks != std::filesystem::directory_iterator(); tasks.increment(error)) {
    if (error) return -1;
    ++count;
  }
  return count;
}

}  // namespace

QtFaultGuard::QtFaultGuard(int windowSystem, int resource) {
  windowSystemCode = windowSystem;
  resourceCode = resource;
  windowSystemUp = false;
  previousHandler = qInstallMessageHandler(HandleMessage);
}

QtFaultGuard::~QtFaultGuard() { qInstallMessageHandler(previousHandler); }

void QtFaultGuard::WindowSystemStarted() { windowSystemUp = true; }

std::string WindowSystemFailure() {
  std::string tried;
  for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    if (!tried.empty()) tried += ", ";
    tried += std::string(name) + "=" + value;
  }
  if (tried.empty()) tried = "no display set";
  return "vostrel: cannot open a window: the window system could not be started (" + tried +
         "); is a display server running there? To run without a display, start it with "
         "QT_QPA_PLATFORM=offscreen\n";
}

int KeepPaintingThreads(int wanted) {
  QThreadPool* pool = QThreadPool::globalInstance();
  if (!pool) return 0;
  wanted = std::max(wanted, 1);
  pool->setExpiryTimeout(-1);  // a thread once started stays
  pool->setMaxThreadCount(wanted);
  // Each task holds its thread until all are handed out, so that each one
  // needs a thread of its own.
  struct Gate {
    QSemaphore Open;
    QSemaphore Done;
  };
  const auto gate = std::make_shared<Gate>();
  int kept = 0;
  while (kept < wanted) {
    const int before = ThreadsHere();
    pool->start([gate] {
      gate->Open.acquire();
      gate->Done.release();
    });
    // A thread that could not be started takes its task with it: it never
    // runs, and is not waited for.
    if (before >= 0 && ThreadsHere() != before + 1) break;
    ++kept;
  }
  gate->Open.release(kept);
  gate->Done.acquire(kept);
  if (kept > 0) pool->setMaxThreadCount(kept);
  return kept;
}

}  // namespace vostrel
