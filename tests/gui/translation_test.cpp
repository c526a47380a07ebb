#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "gui/codepage.h"
#include "gui/controls.h"
#include "gui/edit.h"
#include "gui/main_form.h"
#include "gui/qt_platform.h"
#include "gui/translation.h"
#include "tests/gui/interface_texts.h"
#include "gui/qt_control.h"
#include "tests/gui/qt_app.h"

namespace vostrel::testing {
namespace {

bool HasCyrillic(const QString& text) {
  static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
  return text.contains(cyrillic);
}

// What the user reads for a text of the table, in the language in force.
QString Read(const InterfaceText& text) {
  return text.Where == InterfaceText::Own ? OwnText(text.Russian) : ShownText(Cp1251(text.Russian));
}

// Each test starts with the program's own texts and leaves them so.
class TranslationTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    RemoveInterfaceLanguage();
  }
  void TearDown() override {
    RemoveInterfaceLanguage();
    WidgetTest::TearDown();
  }
};

TEST_F(TranslationTest, TheBuiltCatalogueGivesEveryTextItsEnglish) {
  ASSERT_TRUE(InstallInterfaceLanguage(LangIs("en_US.UTF-8")));
  for (const InterfaceText& text : kInterfaceTexts) {
    SCOPED_TRACE(text.Russian);
    EXPECT_EQ(Read(text), QString::fromUtf8(text.English));
    EXPECT_FALSE(HasCyrillic(QString::fromUtf8(text.English)));
  }
}

TEST_F(TranslationTest, UnderRussianEveryTextIsShownByteForByteAsTheProgramHasIt) {
  EXPECT_FALSE(InstallInterfaceLanguage(LangIs("ru_RU.UTF-8")));
  for (const InterfaceText& text : kInterfaceTexts) {
    SCOPED_TRACE(text.Russian);
    EXPECT_EQ(Read(text).toUtf8().toStdString(), text.Russian);
  }
}

// Only Russian keeps the program's texts; every other locale reads English,
// also one whose language has no catalogue of its own.
TEST_F(TranslationTest, TheLanguageFollowsTheLocale) {
  const QLocale before;
  const struct {
    const char* Lang;
    const char* QtLocale;  // the locale Qt itself takes for the user's
    const char* Preview;
  } cases[] = {
      {"ru_RU.UTF-8", "ru_RU", "Превью"}, {"ru_UA.KOI8-U", "ru_UA", "Превью"}, {"en_US.UTF-8", "en_US", "Preview"},
      {"C", "C", "Preview"},               {"POSIX", "C", "Preview"},          {"de_DE.UTF-8", "de_DE", "Preview"},
      {"", "C", "Preview"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Lang);
    QLocale::setDefault(QLocale(QString::fromLatin1(c.QtLocale)));
    const bool english = std::string_view(c.Preview) == "Preview";
    EXPECT_EQ(InstallInterfaceLanguage(LangIs(c.Lang)), english);
    EXPECT_EQ(ShownText(Cp1251("Превью")), QString::fromUtf8(c.Preview));
  }
  QLocale::setDefault(before);
}

TEST_F(TranslationTest, ATextTheCatalogueLacksIsShownAsItIs) {
  ASSERT_TRUE(InstallInterfaceLanguage(LangIs("en_US.UTF-8")));
  for (const char* text : {"", "HEX", "vostrel.example", "ёлка", "готово!!", " готово!", "готово! 5", "Превью\r\n"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ShownText(Cp1251(text)), QString::fromUtf8(text));
  }
  // A box that leads with a known text keeps its data as it is.
  EXPECT_EQ(ShownText(Cp1251("Ошибка синтаксиса в элементе MathParser\r\nОбнаружена в строке:позиции - ёлка")),
            QString::fromUtf8("Syntax error in the MathParser element\r\nFound at line:position - ёлка"));
}

class TranslatedControlsTest : public TranslationTest {
 protected:
  void SetUp() override {
    TranslationTest::SetUp();
    host = std::make_unique<QWidget>();
  }
  void TearDown() override {
    host.reset();
    TranslationTest::TearDown();
  }
  std::unique_ptr<QWidget> host;
};

// Every kind of caption shows the translation, and the network keeps its own
// text: a label that sends its caption sends the Russian bytes.
TEST_F(TranslatedControlsTest, CaptionsAreTranslatedWhereShownOnly) {
  ASSERT_TRUE(InstallInterfaceLanguage(LangIs("en_US.UTF-8")));
  GroupBox group(Handle(host.get()));
  group.CreateControl();
  group.SetCaption(Cp1251("Превью"));
  EXPECT_EQ(static_cast<QGroupBox*>(Widget(group))->title(), "Preview");

  Button button(group.Control());
  button.Caption = Cp1251("Помощь");
  button.CreateControl();
  EXPECT_EQ(static_cast<QPushButton*>(Widget(button))->text(), "Help");

  CheckBox check(group.Control());
  check.SetCaption(Cp1251("- учитывать знак числа"));
  EXPECT_EQ(static_cast<QCheckBox*>(Widget(check))->text(), "- signed numbers");

  RadioButton radio(group.Control());
  radio.SetCaption(Cp1251(" - значения для таблицы"));
  EXPECT_EQ(static_cast<QRadioButton*>(Widget(radio))->text(), " - values for the table");

  MainForm form;
  form.SetCaption(Cp1251("Дрельвин"));
  EXPECT_EQ(Widget(form)->windowTitle(), "Vostrel");

  Label label(group.Control());
  label.Caption = Cp1251("Переменная  X");
  label.ClickSendsText = true;
  Probe clicks;
  label.eClick = clicks.Link();
  label.CreateControl();
  EXPECT_EQ(static_cast<QLabel*>(Widget(label))->text(), "Variable  X");
  QTest::mouseClick(Widget(label), Qt::LeftButton);
  ASSERT_EQ(clicks.Received.size(), 1u);
  EXPECT_EQ(clicks.Received[0].Text, Cp1251("Переменная  X"));

  // What the user types is never translated.
  Edit field(group.Control());
  field.Text = Cp1251("готово!");
  field.CreateControl();
  EXPECT_EQ(static_cast<QLineEdit*>(Widget(field))->text(), QString::fromUtf8("готово!"));
  TData typed;
  field.vValue(typed, 0);
  EXPECT_EQ(typed.Text, Cp1251("готово!"));
}

// A status line is translated each time the network changes it, and grows
// to the text it shows.
TEST_F(TranslatedControlsTest, AStatusLineIsTranslatedEachTimeItChanges) {
  ASSERT_TRUE(InstallInterfaceLanguage(LangIs("en_US.UTF-8")));
  Label status(Handle(host.get()));
  status.SetAutoSize(true);
  status.CreateControl();
  auto* shown = static_cast<QLabel*>(Widget(status));
  const EventLink show = MakeLink<&Label::wText>(0, &status);
  const struct {
    const char* Network;
    const char* Shown;
  } steps[] = {
      {"считаю ...", "calculating ..."},
      {"готово!", "done!"},
      {"", ""},
      {"! синтаксическая ошибка !", "! syntax error !"},
      {"ёлка", "ёлка"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Network);
    FireText(show, Cp1251(step.Network));
    EXPECT_EQ(status.Caption, Cp1251(step.Network));
    EXPECT_EQ(shown->text(), QString::fromUtf8(step.Shown));
    if (*step.Shown) {
      EXPECT_GE(shown->width(), shown->fontMetrics().horizontalAdvance(shown->text()));
    }
  }
}

// The boxes the network asks for: the information box and the formula
// element's own box, captions included.
TEST_F(TranslationTest, MessageBoxesAreTranslated) {
  ASSERT_TRUE(InstallInterfaceLanguage(LangIs("en_US.UTF-8")));
  QtPlatform boxes;
  const struct {
    const char* Text;
    const char* Caption;
    const char* Reads;
  } cases[] = {
      {"Сделано в Vostrel.", "Vostrel Info", "Made with Vostrel."},
      {"Ошибка вычисления в элементе MathParser\r\nОбнаружена в строке:позиции - 1:1", "String-Debug",
       "Evaluation error in the MathParser element\r\nFound at line:position - 1:1"},
  };
  for (const auto& box : cases) {
    SCOPED_TRACE(box.Text);
    QString caption, text;
    QTimer::singleShot(0, [&] {
      auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(shown, nullptr);
      caption = shown->windowTitle();
      text = shown->text();
      shown->accept();
    });
    boxes.ShowMessage(Cp1251(box.Text), box.Caption);
    EXPECT_EQ(caption, box.Caption);
    EXPECT_EQ(text, QString::fromUtf8(box.Reads));
  }
}

}  // namespace
}  // namespace vostrel::testing
