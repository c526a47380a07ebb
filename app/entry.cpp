#include "app/entry.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QApplication>

#include "app/root_schema.h"
#include "gui/codepage.h"
#include "gui/hint.h"
#include "gui/main_form.h"
#include "gui/qt_platform.h"
#include "runtime/platform.h"

namespace vostrel {

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Qt aborts when it finds no display; say what is missing instead.
bool DisplayAvailable() { return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM"); }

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

int RunProgram(int argc, char** argv) {
  if (!DisplayAvailable()) {
    std::fprintf(stderr,
                 "vostrel: needs a graphical display (DISPLAY or WAYLAND_DISPLAY is not set); "
                 "to run without one, start it with QT_QPA_PLATFORM=offscreen\n");
    return 2;
  }
  // Read before Qt takes its own options out of argv: "vostrel -reverse /ih"
  // has "-reverse" for its first argument and is the normal run.
  const std::string first = FirstArgument(argc, argv);
  QApplication application(argc, argv);
  QtPlatform platform;
  HintManager hints;
  return RunEntry(first);
}

}  // namespace vostrel
