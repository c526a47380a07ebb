#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>

#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include "app/entry.h"
#include "gui/codepage.h"
#include "gui/main_form.h"
#include "tests/gui/qt_app.h"
#include "gui/qt_control.h"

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
      QWidget* window = Widget(*MainForm::Main());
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

// The built program, run without a display.
class ProgramTest : public ::testing::Test {
 protected:
  struct Outcome {
    int Exit = -1;
    std::string Out;
    QString Err;
  };

  void SetUp() override {
    TestApplication();
    if (!QFileInfo(Program()).isExecutable()) GTEST_SKIP() << "the program is not built";
  }

  static QString Program() { return QCoreApplication::applicationDirPath() + "/../app/vostrel"; }

  // inChild runs in the child process before the program starts; display
  // is NAME=value of the one display setting the program sees.
  static Outcome Run(const QStringList& arguments, std::function<void()> inChild = {}, const QString& display = {}) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    if (!display.isEmpty()) environment.insert(display.section('=', 0, 0), display.section('=', 1));
    process.setProcessEnvironment(environment);
    if (inChild) process.setChildProcessModifier(std::move(inChild));
    process.start(Program(), arguments);
    EXPECT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            QString::fromLocal8Bit(process.readAllStandardError())};
  }
};

TEST_F(ProgramTest, HelpAndVersionAsTheFirstArgumentNeedNoDisplay) {
  const std::string version = "vostrel " VOSTREL_VERSION "\n";
  const struct {
    QStringList Arguments;
    std::string_view Out;
  } cases[] = {
      {{"--help"}, ProgramUsage()},
      {{"\"--help\""}, ProgramUsage()},  // loses its quotes, as /ih does
      {{"--help", "/ih"}, ProgramUsage()},
      {{"--version"}, version},
      {{"--version", "--help"}, version},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Run(c.Arguments);
    EXPECT_EQ(outcome.Exit, 0) << c.Arguments.join(' ').toStdString();
    EXPECT_EQ(outcome.Out, c.Out);
    EXPECT_EQ(outcome.Err, "");
  }
}

TEST_F(ProgramTest, AClosedStandardOutputCannotBeWritten) {
  const Outcome outcome = Run({"--help"}, [] { ::close(STDOUT_FILENO); });
  EXPECT_EQ(outcome.Exit, 1);
  EXPECT_EQ(outcome.Err, "vostrel: cannot write standard output: Bad file descriptor\n");
}

// Every other first argument is the information run or the window's, and
// both need a display.
TEST_F(ProgramTest, WithoutADisplayItSaysWhatIsMissingAndFails) {
  for (const QStringList& arguments :
       {QStringList{}, QStringList{"/ih"}, QStringList{"x", "--help"}, QStringList{"--HELP"}, QStringList{"-h"}}) {
    const Outcome outcome = Run(arguments);
    EXPECT_EQ(outcome.Exit, 2) << arguments.join(' ').toStdString();
    EXPECT_EQ(outcome.Out, "");
    EXPECT_TRUE(outcome.Err.contains("QT_QPA_PLATFORM=offscreen")) << outcome.Err.toStdString();
    EXPECT_EQ(outcome.Err.count('\n'), 1);
  }
}

// A display that no server answers ends the program with a line that says
// which display it tried, never with an abort.
TEST_F(ProgramTest, ADisplayWithNoServerEndsWithAMessage) {
  int number = 4000;
  while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) ++number;
  const QString display = QStringLiteral(":%1").arg(number);
  for (const QStringList& arguments : {QStringList{}, QStringList{"/ih"}}) {
    const Outcome outcome = Run(arguments, {}, "DISPLAY=" + display);
    EXPECT_EQ(outcome.Exit, 2) << arguments.join(' ').toStdString();
    EXPECT_TRUE(outcome.Err.contains("vostrel: cannot open a window")) << outcome.Err.toStdString();
    EXPECT_TRUE(outcome.Err.contains("DISPLAY=" + display));
    EXPECT_FALSE(outcome.Err.contains("Reinstalling"));
  }
}

// Too few descriptors, or too little memory for the threads Qt starts, end
// the window before it starts, with a line that says what is missing: Qt
// would abort, or wait for ever for a thread it could not start.
TEST_F(ProgramTest, TooFewResourcesEndTheWindowWithAMessage) {
  const struct {
    int Resource;
    rlim_t Limit;
    const char* Says;
  } cases[] = {
      {RLIMIT_NOFILE, 6, "too few file descriptors"},
      {RLIMIT_NOFILE, 8, "too few file descriptors"},
      {RLIMIT_NOFILE, 17, "too few file descriptors"},
      {RLIMIT_AS, 100000 * 1024, "ulimit -v"},
      {RLIMIT_AS, 130000 * 1024, "ulimit -v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Limit);
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reserves more address space than the limit leaves.
    if (c.Resource == RLIMIT_AS) continue;
#endif
    const Outcome outcome = Run(
        {},
        [&c] {
          const rlimit limit{c.Limit, c.Limit};
          ::setrlimit(c.Resource, &limit);
        },
        "QT_QPA_PLATFORM=offscreen");
    EXPECT_EQ(outcome.Exit, 3);
    EXPECT_TRUE(outcome.Err.contains(c.Says)) << outcome.Err.toStdString();
  }
}

}  // namespace
}  // namespace vostrel::testing
