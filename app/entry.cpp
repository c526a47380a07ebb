#include "app/entry.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <QApplication>

#include "batch/output.h"
#include "app/process_start.h"
#include "app/root_schema.h"
#include "gui/codepage.h"
#include "gui/hint.h"
#include "gui/main_form.h"
#include "gui/qt_platform.h"
#include "gui/qt_start.h"
#include "gui/translation.h"
#include "runtime/platform.h"

namespace vostrel {

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Qt aborts when it finds no display; say what is missing instead.
bool DisplayAvailable() { return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM"); }

// The exit codes of a window that cannot be shown, or cannot go on.
constexpr int kNoDisplay = 2;
constexpr int kNoResources = 3;

// The threads Qt's painting may hand work to; the window's pictures are
// small, and two keep a large fill from waiting on one.
constexpr int kPaintingThreads = 2;
// Besides those, Qt starts a thread that reads the display's events and one
// for the accessibility bus.
constexpr int kThreadsNeeded = kPaintingThreads + 2;
// What the window holds open (the display's connection, the event loops'
// wake-ups, one per thread, fonts and plug-ins while they load), with room
// for table.txt and for starting the desktop's opener.
constexpr int kDescriptorsNeeded = 16;
// The room the window grows into beyond the threads' stacks: the display's
// plug-ins and fonts, the window's pictures, and a modest run.
constexpr std::size_t kMemoryNeeded = std::size_t{48} << 20;

// Writes text on standard output; the exit code.
int Print(std::string_view text) {
  std::string_view rest = text;
  if (const int error = WriteAll(STDOUT_FILENO, rest); error != 0) {
    std::fprintf(stderr, "vostrel: cannot write standard output: %s\n", std::strerror(error));
    return 1;
  }
  return 0;
}

}  // namespace

std::string FirstArgument(int argc, const char* const* argv) {
  if (argc < 2 || !argv[1]) return {};
  std::string token = argv[1];
  if (token.size() >= 2 && token.front() == '"' && token.back() == '"') token = token.substr(1, token.size() - 2);
  return token;
}

int RunEntry(std::string_view firstArgument) {
  if (firstArgument == "/ih") {
    Services().ShowMessage(Cp1251("Сделано в Vostrel."), "Vostrel Info");
    return 0;
  }
  std::unique_ptr<Element> root = BuildRootSchema();
  if (MainForm* main = MainForm::Main()) {
    main->Start();
    QApplication::exec();
  }
  root.reset();
  return 0;
}

std::string_view ProgramUsage() {
  return R"(Usage: vostrel [/ih]
       vostrel --help | --version

Builds numeric lookup tables for pasting into program source. In its window
you type a formula in X and K, the range of X, how many values you want and
the value of K; the calculate button plots the values and writes the table,
in the number format you chose, into table.txt in the current folder, then
asks the desktop to open it. The window speaks Russian under a Russian
locale and English under every other.

  /ih        only show a box with a short note about the program, and exit
  --help     print this text and exit
  --version  print the version and exit

Only the first argument counts: anything else starts the window. The window
needs a graphical display (DISPLAY or WAYLAND_DISPLAY).

For tables from scripts and build systems, without a window, use
vostrel-batch; see vostrel-batch --help.
)";
}

int RunProgram(int argc, char** argv) {
  // Read before Qt takes its own options out of argv: "vostrel -reverse /ih"
  // has "-reverse" for its first argument and is the normal run.
  const std::string first = FirstArgument(argc, argv);
  if (first == "--help") return Print(ProgramUsage());
  if (first == "--version") return Print("vostrel " VOSTREL_VERSION "\n");
  if (!DisplayAvailable()) {
    std::fprintf(stderr,
                 "vostrel: needs a graphical display (DISPLAY or WAYLAND_DISPLAY is not set); "
                 "to run without one, start it with QT_QPA_PLATFORM=offscreen\n");
    return kNoDisplay;
  }
  if (const std::string shortage = ResourceShortage(kDescriptorsNeeded, kThreadsNeeded, kMemoryNeeded); !shortage.empty()) {
    std::fputs(shortage.c_str(), stderr);
    return kNoResources;
  }
  QtFaultGuard guard(kNoDisplay, kNoResources);
  QApplication application(argc, argv);
  InstallInterfaceLanguage();
  guard.WindowSystemStarted();
  if (KeepPaintingThreads(kPaintingThreads) == 0) {
    std::fputs("vostrel: cannot start a thread to paint the window with: too few processes or too little "
               "memory are allowed (ulimit -u, ulimit -v)\n",
               stderr);
    return kNoResources;
  }
  try {
    QtPlatform platform;
    HintManager hints;
    return RunEntry(first);
  } catch (const std::bad_alloc&) {
    // A run that runs out of memory ends by itself, with its red text; this
    // is the window that could not even be built.
    std::fputs("vostrel: out of memory: the window cannot go on (ulimit -v)\n", stderr);
    return kNoResources;
  }
}

}  // namespace vostrel
