// Program start to the main window shown.
//
// ProcessStartToWindowShown: a fresh process (this binary, started again with
// VOSTREL_STARTUP_CHILD set) makes the application object and the platform
// services as the program does, builds the root schema, starts it and ends
// as soon as the main window reports that it is shown; the figure is the
// whole life of that process. RootSchemaToWindowShown: the same from the
// root schema on, in this process, with the application object made once.
// Without a display both use Qt's offscreen platform.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "app/root_schema.h"
#include "gui/hint.h"
#include "gui/main_form.h"
#include "gui/qt_control.h"
#include "gui/qt_platform.h"
#include "runtime/dispatch.h"

extern char** environ;

namespace {

using namespace vostrel;

void UseOffscreenWithoutDisplay() {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

// Builds and starts the program's window; returns once it is shown, then
// closes it and frees the schema.
void RunUntilShown() {
  ResetRuntime();
  std::unique_ptr<Element> root = BuildRootSchema();
  MainForm* main = MainForm::Main();
  struct ShownWatch : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Show) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
      return false;
    }
  } watch;
  Widget(*main)->installEventFilter(&watch);
  main->Start();
  QApplication::exec();
  Widget(*main)->removeEventFilter(&watch);
  root.reset();
}

// The child process: the program's own start, ended at the first show.
struct StartupChild {
  StartupChild() {
    if (!std::getenv("VOSTREL_STARTUP_CHILD")) return;
    static int argc = 1;
    static char name[] = "vostrel";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QtPlatform platform;
    HintManager hints;
    RunUntilShown();
    std::_Exit(0);
  }
} startupChild;

void ProcessStartToWindowShown(benchmark::State& state) {
  UseOffscreenWithoutDisplay();
  setenv("VOSTREL_STARTUP_CHILD", "1", 1);
  char self[] = "/proc/self/exe";
  char* argv[] = {self, nullptr};
  for (auto _ : state) {
    pid_t child = 0;
    if (posix_spawn(&child, self, nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("cannot start the child process");
      break;
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the child process failed");
      break;
    }
  }
  unsetenv("VOSTREL_STARTUP_CHILD");
}
BENCHMARK(ProcessStartToWindowShown)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void RootSchemaToWindowShown(benchmark::State& state) {
  UseOffscreenWithoutDisplay();
  static int argc = 1;
  static char name[] = "bench_startup";
  static char* argv[] = {name, nullptr};
  static auto* application = new QApplication(argc, argv);
  (void)application;
  QtPlatform platform;
  HintManager hints;
  for (auto _ : state) RunUntilShown();
}
BENCHMARK(RootSchemaToWindowShown)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
