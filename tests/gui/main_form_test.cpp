#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "gui/codepage.h"
#include "gui/main_form.h"
#include "gui/qt_main_form.h"
#include "gui/qt_control.h"
#include "tests/gui/qt_app.h"

namespace vostrel::testing {
namespace {

class MainFormTest : public WidgetTest {
 protected:
  void SetUp() override {
    TestApplication();
    ResetRuntime();  // the network starts with the window, not before
  }
  // The main window as the root schema sets it up.
  void Build(MainForm& form) {
    form.Left = 382;
    form.Top = 309;
    form.Width = 437;
    form.Height = 482;
    form.SetCaption(Cp1251("Дрельвин"));
    form.SetBorderStyle(3);
    form.SetIcon("ICON0");
    form.CreateControl();
  }
};

// Checks, at eStart, that the window is not shown yet.
struct StartWatch : Element {
  QWidget* Window = nullptr;
  int Starts = 0;
  bool VisibleAtStart = true;
  void wIn(TData&, std::uint16_t) {
    ++Starts;
    VisibleAtStart = Window->isVisible();
  }
};

TEST_F(MainFormTest, StartsHiddenThenFiresStartAndShows) {
  MainForm form;
  Build(form);
  StartWatch watch;
  watch.Window = Widget(form);
  form.eStart = MakeLink<&StartWatch::wIn>(0, &watch);
  EXPECT_TRUE(form.IsMain());
  EXPECT_FALSE(Widget(form)->isVisible());
  form.Start();
  EXPECT_TRUE(DispatchEnabled());
  EXPECT_TRUE(Started());
  EXPECT_EQ(watch.Starts, 1);
  EXPECT_FALSE(watch.VisibleAtStart);
  EXPECT_TRUE(Widget(form)->isVisible());
  EXPECT_TRUE(form.ShownOnce());
}

TEST_F(MainFormTest, FixedCaptionFrameWithoutMinimizeOrMaximize) {
  MainForm form;
  Build(form);
  QWidget* window = Widget(form);
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Дрельвин"));
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  // The outer 437 x 482 less the fixed frame (3 each side) and caption (19).
  EXPECT_EQ(window->size(), QSize(431, 457));
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_EQ(window->pos(), QPoint(382, 309));
  EXPECT_FALSE(window->windowIcon().isNull());
  EXPECT_EQ(window->windowIcon().availableSizes().size(), 4);
  form.SetBorderStyle(2);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_NE(window->minimumSize(), window->maximumSize());
  form.SetBorderStyle(10);  // ignored
  EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST_F(MainFormTest, ClientSizeGivesTheClientArea) {
  MainForm form;
  form.Width = 300;
  form.Height = 200;
  form.ClientSize = true;
  form.SetBorderStyle(3);
  form.CreateControl();
  EXPECT_EQ(Widget(form)->size(), QSize(300, 200));
}

TEST_F(MainFormTest, CloseIsRefusedWhileCanCloseSaysSoThenFiresCloseOnce) {
  MainForm form;
  Build(form);
  Probe closes;
  Source canClose;
  canClose.Values = {Integer(1)};
  form.eClose = closes.Link();
  form.dCanClose = canClose.Link();
  form.Start();
  EXPECT_FALSE(Widget(form)->close());
  EXPECT_TRUE(Widget(form)->isVisible());
  EXPECT_TRUE(closes.Received.empty());
  form.dCanClose = {};
  EXPECT_TRUE(Widget(form)->close());
  EXPECT_FALSE(Widget(form)->isVisible());
  EXPECT_EQ(closes.Received.size(), 1u);
}

TEST_F(MainFormTest, ClosingTheMainWindowInTheLoopFiresCloseOnceAndEndsTheLoop) {
  MainForm form;
  Build(form);
  Probe closes;
  form.eClose = closes.Link();
  form.Start();
  QTimer::singleShot(0, Widget(form), [&form] { Widget(form)->close(); });
  EXPECT_EQ(RunApplicationLoop(), 0);
  EXPECT_EQ(closes.Received.size(), 1u);
  EXPECT_FALSE(Widget(form)->isVisible());
}

TEST_F(MainFormTest, SecondFormIsNotMainAndHidesInsteadOfClosing) {
  MainForm main;
  Build(main);
  MainForm second;
  second.CreateControl();
  EXPECT_FALSE(second.IsMain());
  Probe closes;
  second.eClose = closes.Link();
  main.Start();
  Widget(second)->show();
  Widget(second)->close();
  EXPECT_FALSE(Widget(second)->isVisible());
  EXPECT_TRUE(closes.Received.empty());
}

TEST_F(MainFormTest, FileKeeperSavesAfterTheFirstShowAndLoadsAtTheNext) {
  const QString file = QCoreApplication::applicationDirPath() + "/vostrel_keeper_test.ini";
  QFile::remove(file);
  {
    MainForm form;
    form.SavePosition = "vostrel_keeper_test.ini\\main";
    Build(form);
    Widget(form)->close();  // never shown: nothing saved
    EXPECT_FALSE(QFile::exists(file));
    form.Start();
    Widget(form)->move(100, 120);
    Widget(form)->close();
  }
  QSettings settings(file, QSettings::IniFormat);
  EXPECT_EQ(settings.value("main/Left").toInt(), 100);
  EXPECT_EQ(settings.value("main/Height").toInt(), 482);
  settings.setValue("main/Width", 500);
  settings.sync();
  ResetRuntime();
  {
    MainForm form;
    form.SavePosition = "vostrel_keeper_test.ini\\main";
    Build(form);
    form.Start();
    EXPECT_EQ(Widget(form)->pos(), QPoint(100, 120));
    EXPECT_EQ(Widget(form)->width(), 500 - 6);
  }
  QFile::remove(file);
}

// A window that fits stays where it is; one that does not is moved, never
// resized, just far enough; one larger than the room keeps its top-left
// corner (the title bar) in the room.
TEST(PlaceInsideTest, MovesAWindowOnlyAsFarAsItMust) {
  const QRect room(0, 0, 1024, 600);
  const struct {
    QRect Frame;
    QPoint Place;
  } cases[] = {
      {{382, 309, 437, 200}, {382, 309}},   // fits: stays
      {{0, 0, 1024, 600}, {0, 0}},          // exactly the room
      {{382, 309, 437, 482}, {382, 118}},   // past the bottom: up by the overhang
      {{800, 100, 437, 482}, {587, 100}},   // past the right edge
      {{900, 500, 437, 482}, {587, 118}},   // past both
      {{-50, -20, 437, 482}, {0, 0}},       // above and left of the room
      {{382, 309, 1100, 700}, {0, 0}},      // larger than the room: top-left first
      {{-30, 100, 1100, 300}, {0, 100}},    // wider only
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlaceInside(c.Frame, room), c.Place) << c.Frame.x() << "," << c.Frame.y();
  }
  // A room that does not start at the origin (a panel at the top, a second screen).
  EXPECT_EQ(PlaceInside(QRect(1900, 10, 437, 482), QRect(1280, 30, 800, 600)), QPoint(1643, 30));
}

// At start the window appears whole on its screen, frame included: a window
// that would stand partly past the screen's edge is moved in; one that fits
// stays where the schema put it.
TEST_F(MainFormTest, StartKeepsTheWholeWindowOnItsScreen) {
  const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    QPoint At;
    bool Fits;
  } cases[] = {
      {room.topLeft() + QPoint(10, 20), true},
      {room.bottomRight() - QPoint(200, 150), false},
  };
  for (const Case& c : cases) {
    ResetRuntime();
    MainForm form;
    form.Left = c.At.x();
    form.Top = c.At.y();
    form.Width = 437;
    form.Height = 482;
    form.SetBorderStyle(3);
    form.CreateControl();
    QWidget* window = Widget(form);
    ASSERT_EQ(window->pos(), c.At);
    form.Start();
    QCoreApplication::processEvents();
    EXPECT_TRUE(room.contains(window->frameGeometry())) << c.At.x() << "," << c.At.y();
    EXPECT_EQ(window->size(), QSize(431, 457));  // moved, never resized
    if (c.Fits) {
      EXPECT_EQ(window->pos(), c.At);
    }
  }
}

}  // namespace
}  // namespace vostrel::testing
