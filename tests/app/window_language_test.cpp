#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "gui/translation.h"
#include "tests/app/program_fixture.h"
#include "tests/gui/interface_texts.h"
#include "gui/qt_control.h"

namespace vostrel::testing {
namespace {

bool HasCyrillic(const QString& text) {
  static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
  return text.contains(cyrillic);
}

// Every text the window shows, sorted: its title, the captions of its
// groups, labels, buttons and choices, and tooltips. The fields are left
// out: what they hold is the user's.
std::vector<QString> ShownTexts(const QWidget& window) {
  std::vector<QString> texts{window.windowTitle()};
  for (const QWidget* widget : window.findChildren<QWidget*>()) {
    if (qobject_cast<const QLineEdit*>(widget)) continue;
    if (const auto* group = qobject_cast<const QGroupBox*>(widget)) texts.push_back(group->title());
    if (const auto* label = qobject_cast<const QLabel*>(widget)) texts.push_back(label->text());
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) texts.push_back(button->text());
    texts.push_back(widget->toolTip());
  }
  texts.erase(std::remove(texts.begin(), texts.end(), QString()), texts.end());
  std::sort(texts.begin(), texts.end());
  return texts;
}

// The English of a Russian text of the table; the text itself if it has none.
QString EnglishOf(const QString& russian) {
  for (const InterfaceText& text : kInterfaceTexts)
    if (text.Where != InterfaceText::Own && QString::fromUtf8(text.Russian) == russian) return QString::fromUtf8(text.English);
  return russian;
}

// The whole program, opened under the locale LANG = GetParam().
class WindowLanguageTest : public WholeProgramTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    TestApplication();
    english = InstallInterfaceLanguage(LangIs(GetParam()));
    EXPECT_EQ(english, std::string_view(GetParam()) != "ru_RU.UTF-8");
    WholeProgramTest::SetUp();
  }
  void TearDown() override {
    WholeProgramTest::TearDown();
    RemoveInterfaceLanguage();
  }
  // What the user should read for a Russian text of the program.
  QString Expected(const char* russian) const {
    const QString text = QString::fromUtf8(russian);
    return english ? EnglishOf(text) : text;
  }
  static QString ShownBy(const Label& label) { return static_cast<QLabel*>(Widget(label))->text(); }

  bool english = false;
};

TEST_P(WindowLanguageTest, TheWindowShowsEveryCaptionInTheUsersLanguage) {
  std::vector<QString> expected;
  for (const InterfaceText& text : kInterfaceTexts)
    if (text.Where == InterfaceText::Window) expected.push_back(Expected(text.Russian));
  for (const char* caption : kUntranslatedCaptions) expected.push_back(QString::fromUtf8(caption));
  std::sort(expected.begin(), expected.end());

  const std::vector<QString> shown = ShownTexts(*Widget(*root->MainWindow));
  EXPECT_EQ(shown, expected);
  if (english) {
    for (const QString& text : shown) EXPECT_FALSE(HasCyrillic(text)) << text.toStdString();
  }
  // The fields show what they hold, in every language.
  EXPECT_EQ(static_cast<QLineEdit*>(Widget(*Formula().FormulaEdit))->text(), "K*sin(X) + K");
  EXPECT_EQ(static_cast<QLineEdit*>(Widget(*Input().ToEdit))->text(), "2*pi");
}

// Every line the two status lines can be given, the red texts included, is
// shown in the user's language while the network keeps its own text.
TEST_P(WindowLanguageTest, EveryStatusAndRedTextIsShownInTheUsersLanguage) {
  const struct {
    StrList* Lines;
    Label* Line;
  } lists[] = {{Formula().StatusTexts.get(), Formula().StatusLabel.get()},
               {Formula().ErrorTexts.get(), Formula().ErrorLabel.get()}};
  std::size_t lines = 0;
  for (const auto& list : lists) {
    const EventLink show = MakeLink<&StrList::wGetLine>(0, list.Lines);
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(list.Lines->LineCount()); ++i, ++lines) {
      FireInteger(show, i);
      const QString russian = FromCp1251(list.Line->Caption);
      SCOPED_TRACE(russian.toStdString());
      ASSERT_TRUE(HasCyrillic(russian));  // the network's own text
      EXPECT_EQ(ShownBy(*list.Line), english ? EnglishOf(russian) : russian);
      EXPECT_EQ(HasCyrillic(ShownBy(*list.Line)), !english);
    }
  }
  EXPECT_GE(lines, 7u);
}

// A real run: the status line changes as the run goes, and a formula error
// shows its red text, each in the user's language.
TEST_P(WindowLanguageTest, ARunReportsInTheUsersLanguage) {
  Click(*Formula().CalcButton);
  EXPECT_EQ(ShownBy(*Formula().StatusLabel), Expected("считаю ..."));
  platform.Advance(20);
  EXPECT_EQ(ShownBy(*Formula().StatusLabel), Expected("готово!"));
  EXPECT_EQ(Status(), "готово!");

  Type(*Formula().FormulaEdit, "k*sin(x)");
  Calculate();
  EXPECT_EQ(ShownBy(*Formula().ErrorLabel), Expected("! синтаксическая ошибка !"));
  EXPECT_EQ(Error(), "! синтаксическая ошибка !");
  platform.Advance(2000);
  EXPECT_EQ(ShownBy(*Formula().ErrorLabel), "");
}

INSTANTIATE_TEST_SUITE_P(Locales, WindowLanguageTest, ::testing::Values("ru_RU.UTF-8", "en_US.UTF-8", "C"));

// Each test opens the window anew in every language it looks at.
class WindowPerLanguageTest : public WholeProgramTest {
 protected:
  void SetUp() override { TestApplication(); }
  void TearDown() override { RemoveInterfaceLanguage(); }
  void Open(const char* lang) {
    EXPECT_EQ(InstallInterfaceLanguage(LangIs(lang)), std::string_view(lang) != "ru_RU.UTF-8");
    WholeProgramTest::SetUp();
  }
  void Close() {
    WholeProgramTest::TearDown();
    RemoveInterfaceLanguage();
  }
};

// The language changes what is shown, never what is written: the same
// settings give the same table, byte for byte, the user's own Cyrillic
// prefix included.
TEST_F(WindowPerLanguageTest, TheTableIsTheSameInEveryLanguage) {
  std::vector<std::string> tables;
  for (const char* lang : {"en_US.UTF-8", "ru_RU.UTF-8"}) {
    Open(lang);
    SetInputs("-1", "2*pi", "100", "200");
    Type(*Markup().PrefixEdit, "ё");
    Type(*Markup().SeparatorEdit, "; ");
    Calculate();
    tables.push_back(folder.Read("table.txt"));
    Close();
  }
  EXPECT_EQ(tables[0], tables[1]);
  // 200*sin(-1) + 200 rounds to 32, written after the prefix ё.
  EXPECT_EQ(tables[0].substr(0, 5), "\xB8" "20; ");
  EXPECT_EQ(std::count(tables[0].begin(), tables[0].end(), ';'), 100);
}

// Where a caption of the window would be cut or run into another control (a
// label over a sibling, a caption wider than its button, choice or frame),
// by the control's place among the window's widgets, with its text.
std::map<int, std::string> Crowding(const QWidget& window) {
  std::map<int, std::string> found;
  const QList<QWidget*> widgets = window.findChildren<QWidget*>();
  for (int i = 0; i < widgets.size(); ++i) {
    const QWidget* widget = widgets[i];
    const QFontMetrics metrics = widget->fontMetrics();
    QString text;
    int room = widget->width();
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
      text = label->text();
      if (text.isEmpty()) continue;
      for (const QWidget* sibling : widget->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const auto* other = qobject_cast<const QLabel*>(sibling);
        if (sibling != widget && !(other && other->text().isEmpty()) && sibling->geometry().intersects(widget->geometry()))
          found[i] = text.toStdString() + " runs into a neighbour";
      }
      room = widget->contentsRect().width();
    } else if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
      text = button->text();
      room -= 8;  // the frame and its margin
    } else if (const auto* choice = qobject_cast<const QAbstractButton*>(widget)) {
      text = choice->text();
      room -= choice->sizeHint().width() - metrics.horizontalAdvance(text);  // the indicator and its spacing
    } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
      text = group->title();
      room -= 20;  // the frame's corner before the title
    }
    if (metrics.horizontalAdvance(text) > room) found[i] = text.toStdString() + " is cut";
  }
  return found;
}

// The English texts fit the window's fixed places wherever the Russian ones
// do (with the program's fonts, everywhere).
TEST_F(WindowPerLanguageTest, EnglishCaptionsFitWhereTheRussianOnesDo) {
  Open("ru_RU.UTF-8");
  const std::map<int, std::string> russian = Crowding(*Widget(*root->MainWindow));
  Close();
  Open("en_US.UTF-8");
  const std::map<int, std::string> english = Crowding(*Widget(*root->MainWindow));
  Close();
  for (const auto& [place, problem] : english) EXPECT_TRUE(russian.count(place)) << problem;
}

}  // namespace
}  // namespace vostrel::testing
