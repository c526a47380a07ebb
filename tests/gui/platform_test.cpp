#include <gtest/gtest.h>

#include <QDir>
#include <QMessageBox>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "gui/codepage.h"
#include "gui/qt_platform.h"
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

TEST(QtPlatformTest, MessageBoxIsModalAndShowsTheTextsDecoded) {
  TestApplication();
  QtPlatform platform;
  QString caption, text;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    text = box->text();
    box->accept();
  });
  platform.ShowMessage(Cp1251("Сделано в Vostrel."), "Vostrel Info");
  EXPECT_EQ(caption, "Vostrel Info");
  EXPECT_EQ(text, QString::fromUtf8("Сделано в Vostrel."));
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
