#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <QDir>
#include <QKeyEvent>
#include <QFont>
#include <QFontMetrics>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "gui/codepage.h"
#include "gui/desktop_open.h"
#include "gui/main_form.h"
#include "gui/qt_platform.h"
#include "tests/files/temp_folder.h"
#include "gui/qt_control.h"
#include "tests/gui/qt_app.h"

namespace vostrel::testing {
namespace {

TEST(QtPlatformTest, TimerDeliversATickOnTheLoop) {
  TestApplication();
  QtPlatform platform;
  int ticks = 0;
  std::unique_ptr<PlatformTimer> timer = platform.CreateTimer(5, [&ticks] { ++ticks; });
  EXPECT_FALSE(timer->Enabled());
  timer->SetEnabled(true);
  EXPECT_TRUE(QTest::qWaitFor([&ticks] { return ticks > 0; }, 5000));
  timer->SetEnabled(false);
  EXPECT_FALSE(timer->Enabled());
}

// While a long computation runs, the loop is let through now and then:
// timers tick, but clicks and keys do not reach the controls. Esc asks the
// computation to stop, once. Closing the main window asks it to stop too, and
// the window closes only after the computation has ended.
TEST(QtPlatformTest, LongWorkHoldsInputBackAndTurnsEscAndCloseIntoAStop) {
  TestApplication();
  ResetRuntime();
  QtPlatform platform(std::chrono::milliseconds(0));
  MainForm form;
  form.CreateControl();
  Probe closes;
  form.eClose = closes.Link();
  form.Start();
  auto* button = new QPushButton(QStringLiteral("Расчитать"), Widget(form));
  button->setGeometry(10, 10, 80, 25);
  button->show();
  QSignalSpy clicks(button, &QPushButton::clicked);
  // The clock is read every sixteenth pass: with no pause between pumps,
  // sixteen passes let the loop through once.
  const auto sixteenPasses = [&platform] {
    bool stop = false;
    for (int i = 0; i < 16; ++i) stop = platform.KeepAlive() || stop;
    return stop;
  };
  const auto post = [button](QEvent::Type type) {
    const QPointF at(5, 5);
    QCoreApplication::postEvent(
        button, new QMouseEvent(type, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
  };

  platform.LongWorkBegins();
  int ticks = 0;
  QTimer::singleShot(0, [&ticks] { ++ticks; });
  post(QEvent::MouseButtonPress);
  post(QEvent::MouseButtonRelease);
  QCoreApplication::postEvent(button, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  EXPECT_TRUE(sixteenPasses());
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(clicks.count(), 0);
  EXPECT_FALSE(sixteenPasses());
  platform.LongWorkEnds();
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 1);

  platform.LongWorkBegins();
  QMetaObject::invokeMethod(Widget(form), &QWidget::close, Qt::QueuedConnection);
  EXPECT_TRUE(sixteenPasses());
  EXPECT_TRUE(Widget(form)->isVisible());
  EXPECT_TRUE(closes.Received.empty());
  platform.LongWorkEnds();
  EXPECT_EQ(RunApplicationLoop(), 0);  // the window closes, which ends the loop
  EXPECT_FALSE(Widget(form)->isVisible());
  EXPECT_EQ(closes.Received.size(), 1U);
  ResetRuntime();
}

// Answers every message box that comes up, noting its text.
class BoxAnswerer {
 public:
  BoxAnswerer() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        Texts.push_back(box->text());
        box->accept();
      }
    });
    timer_.start();
  }
  std::vector<QString> Texts;

 private:
  QTimer timer_;
};

// The desktop's opener gets the full path as one argument and is reaped when
// it ends. When it fails, or there is none, a message box says which file
// could not be opened and where it lies (or was looked for).
TEST(QtPlatformTest, AFailedOpenSaysWhichFileAndWhere) {
  TestApplication();
  QtPlatform platform;
  TempFolder opener;
  TempFolder files;
  files.Write("table 1.txt", "&00, \r\n");
  // Only the opener's folder is on the path: the script uses built-in commands alone.
  opener.Write("xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.argument\"\nread code < \"$0.code\"\nexit \"$code\"\n");
  std::filesystem::permissions(opener.Path("xdg-open"), std::filesystem::perms::owner_all);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QByteArray::fromStdString(opener.Path()));
  BoxAnswerer answerer;
  const struct {
    const char* Code;  // the opener's exit status; empty: no opener at all
    const char* File;
    const char* Shown;  // empty: no message
  } cases[] = {
      {"0", "table 1.txt", ""},
      {"3", "table 1.txt", "Не удалось открыть файл «table 1.txt».\nОн лежит здесь:\n"},
      {"2", "temp.txt", "Не удалось открыть файл «temp.txt»: такого файла нет.\nЕго искали здесь:\n"},
      {"", "table 1.txt", "Не удалось открыть файл «table 1.txt».\nОн лежит здесь:\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    answerer.Texts.clear();
    std::filesystem::remove(opener.Path("xdg-open.argument"));
    if (*c.Code) {
      opener.Write("xdg-open.code", c.Code);
    } else {
      qputenv("PATH", "/nonexistent");
    }
    ShellRequest request;
    request.Verb = "open";
    request.File = c.File;
    request.Folder = files.Path();
    platform.ShellExecute(request);
    EXPECT_TRUE(QTest::qWaitFor([&] { return DesktopOpensRunning() == 0 && QApplication::activeModalWidget() == nullptr; }, 5000));
    const std::string full = files.Path(c.File);
    if (*c.Shown) {
      ASSERT_EQ(answerer.Texts.size(), 1U);
      EXPECT_EQ(answerer.Texts[0], QString::fromUtf8(c.Shown) + QString::fromStdString(full));
    } else {
      EXPECT_TRUE(answerer.Texts.empty());
    }
    if (*c.Code) {
      EXPECT_EQ(opener.Read("xdg-open.argument"), full);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);  // no child left, not even a zombie
  }
  qputenv("PATH", path);
}

TEST(QtPlatformTest, MessageBoxIsModalAndShowsTheTextsDecoded) {
  TestApplication();
  QtPlatform platform;
  QString caption, text;
  int width = 0;
  int titleRoom = 0;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    text = box->text();
    width = box->width();
    // The title as a desktop may draw it, in a bold face half again as
    // large, beside an icon and three buttons about two lines wide each.
    QFont bold = box->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    titleRoom = metrics.horizontalAdvance(caption) * 3 / 2 + 4 * 2 * metrics.height();
    box->accept();
  });
  platform.ShowMessage(Cp1251("Сделано в Vostrel."), "Vostrel Info");
  EXPECT_EQ(caption, "Vostrel Info");
  EXPECT_EQ(text, QString::fromUtf8("Сделано в Vostrel."));
  EXPECT_GE(width, titleRoom);  // the title is not cut short
}

TEST(QtPlatformTest, ServicesAreInstalledWhileAlive) {
  TestApplication();
  {
    QtPlatform platform;
    EXPECT_EQ(&Services(), &platform);
    EXPECT_GT(platform.ScreenDpiY(), 0);
  }
  EXPECT_EQ(dynamic_cast<QtPlatform*>(&Services()), nullptr);
}

TEST(QtPlatformTest, ShellOpensAddressesAsUrlsAndNamesAsAbsoluteFiles) {
  TestApplication();
  EXPECT_EQ(ShellTarget("https://vostrel.example/", ""), QUrl("https://vostrel.example/"));
  EXPECT_EQ(ShellTarget("table.txt", "/tmp/out"), QUrl::fromLocalFile("/tmp/out/table.txt"));
  EXPECT_EQ(ShellTarget("help.txt", ""), QUrl::fromLocalFile(QDir::current().absoluteFilePath("help.txt")));
  EXPECT_EQ(ShellTarget("/etc/../tmp/a.txt", "/x"), QUrl::fromLocalFile("/tmp/a.txt"));
  EXPECT_EQ(ShellTarget("c:table.txt", "/w"), QUrl::fromLocalFile("/w/c:table.txt"));  // no one-letter scheme
}

TEST(CodePageTest, ConvertsBothWaysAndMarksWhatTheCodePageLacks) {
  TestApplication();
  const ByteString bytes = Cp1251("Дрельвин");
  EXPECT_EQ(bytes, "\xC4\xF0\xE5\xEB\xFC\xE2\xE8\xED");
  EXPECT_EQ(FromCp1251(bytes), QString::fromUtf8("Дрельвин"));
  EXPECT_EQ(ToCp1251(QString::fromUtf8("a€✓\U0001F600\x1A")), "a\x88??\x1A");
  EXPECT_EQ(ToCp1251(QString()), "");
}

}  // namespace
}  // namespace vostrel::testing
