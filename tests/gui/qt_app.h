#pragma once

#include <QApplication>

#include "tests/support/probes.h"

namespace vostrel::testing {

// Widgets need the application object: the first test that asks makes it,
// once for the whole run (it is never freed, as Qt prefers).
inline QApplication& TestApplication() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  static int argc = 1;
  static char name[] = "vostrel_tests";
  static char* argv[] = {name, nullptr};
  static auto* app = new QApplication(argc, argv);
  return *app;
}

// Runs the application's loop until the program ends it, as main() does.
// Closing the last window also posts a quit of Qt's own; a test program goes
// on after the loop, and that quit must not end the next loop it runs (a
// message box's).
inline int RunApplicationLoop() {
  const int code = QApplication::exec();
  QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::Quit);
  return code;
}

// A running network over real widgets, with the deterministic platform.
class WidgetTest : public NetworkTest {
 protected:
  // Fixtures may hold widgets as members, built before SetUp runs.
  WidgetTest() { TestApplication(); }
  void SetUp() override {
    TestApplication();
    NetworkTest::SetUp();
  }
};

// Records events with the index of the link they came through, so that the
// order across several pins shows.
struct Journal : Element {
  struct Entry {
    std::uint16_t Index;
    TData Value;
  };
  std::vector<Entry> Log;
  void wIn(TData& record, std::uint16_t index) {
    Log.push_back({index, record});
    Log.back().Value.Next = nullptr;
  }
  EventLink Link(std::uint16_t index) { return MakeLink<&Journal::wIn>(index, this); }
};

}  // namespace vostrel::testing
