#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include "app/entry.h"
#include "gui/codepage.h"
#include "gui/main_form.h"
#include "tests/gui/qt_app.h"

namespace vostrel::testing {
namespace {

TEST(FirstArgumentTest, OnlyTheFirstArgumentCountsAndLosesEnclosingQuotes) {
  const struct {
    std::vector<const char*> Argv;
    std::string First;
  } cases[] = {
      {{"vostrel"}, ""},
      {{"vostrel", "/ih"}, "/ih"},
      {{"vostrel", "\"/ih\""}, "/ih"},
      {{"vostrel", "/ih", "more"}, "/ih"},
      {{"vostrel", "x", "/ih"}, "x"},
      {{"vostrel", "/IH"}, "/IH"},
      {{"vostrel", "\""}, "\""},       // one character: not a quoted token
      {{"vostrel", "\"\""}, ""},
      {{"vostrel", "\"/ih"}, "\"/ih"},  // unbalanced: kept
  };
  for (const auto& c : cases)
    EXPECT_EQ(FirstArgument(static_cast<int>(c.Argv.size()), c.Argv.data()), c.First) << c.Argv.size();
}

class EntryTest : public WidgetTest {};

TEST_F(EntryTest, InformationRunShowsItsNoteAndBuildsNothing) {
  ResetRuntime();
  const auto windowsBefore = QApplication::topLevelWidgets().size();
  EXPECT_EQ(RunEntry("/ih"), 0);
  ASSERT_EQ(platform.Messages.size(), 1u);
  EXPECT_EQ(platform.Messages[0].Text, Cp1251("Сделано в Vostrel.").str());
  EXPECT_EQ(platform.Messages[0].Caption, "Vostrel Info");
  EXPECT_EQ(MainForm::Main(), nullptr);
  EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
  EXPECT_FALSE(DispatchEnabled());
}

TEST_F(EntryTest, OtherArgumentsRunTheProgramUntilTheMainWindowCloses) {
  for (const char* argument : {"", "/IH", "/ih2"}) {
    ResetRuntime();
    QString title;
    bool visible = false;
    QTimer::singleShot(0, [&] {
      QWidget* window = MainForm::Main()->Control();
      title = window->windowTitle();
      visible = window->isVisible();
      window->close();
    });
    EXPECT_EQ(RunEntry(argument), 0);
    EXPECT_EQ(title, QString::fromUtf8("Дрельвин")) << argument;
    EXPECT_TRUE(visible);
    EXPECT_TRUE(platform.Messages.empty());
    EXPECT_EQ(MainForm::Main(), nullptr);  // the root schema is freed
  }
}

TEST(ProgramTest, WithoutADisplayItSaysWhatIsMissingAndFails) {
  TestApplication();
  const QString program = QCoreApplication::applicationDirPath() + "/../app/vostrel";
  if (!QFileInfo(program).isExecutable()) GTEST_SKIP() << "the program is not built";
  QProcess process;
  QProcessEnvironment environment;
  environment.insert("PATH", "/usr/bin:/bin");
  process.setProcessEnvironment(environment);
  process.start(program, {});
  ASSERT_TRUE(process.waitForFinished(20000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_NE(process.exitCode(), 0);
  const QString error = QString::fromLocal8Bit(process.readAllStandardError());
  EXPECT_TRUE(error.contains("QT_QPA_PLATFORM=offscreen")) << error.toStdString();
  EXPECT_EQ(error.count('\n'), 1);
}

}  // namespace
}  // namespace vostrel::testing
