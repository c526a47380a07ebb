/*
 * Checks the Edit control, which reads one line of input either as Windows-1251 text or as a
 * 32-bit integer, depending on its data kind. Tests build a box with Make, change it by keys,
 * input-method commits or calls on the QLineEdit, and compare three views of it: the text shown,
 * the records sent on a change and the value pulled on request. The integer kind takes back input
 * that is no number, so its tests also watch the caret and check that nothing was sent.
 */
#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include "gui/codepage.h"
#include "gui/edit.h"
#include "runtime/dispatch.h"
#include "gui/qt_control.h"
#include "tests/gui/qt_app.h"

namespace vostrel::testing {
namespace {

class EditTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    host = std::make_unique<QWidget>();
  }
  void TearDown() override {
    edit.reset();
    host.reset();
    WidgetTest::TearDown();
  }
  // Creates a box with the given kind and text, replacing the last one; links and references to
  // the old box must not be used afterwards. The changes probe is not emptied, so a test that
  // calls this twice has to clear it or look at the newest record only.
  Edit& Make(Edit::DataKind kind, std::string_view text, std::int32_t maxLength = 0) {
    edit = std::make_unique<Edit>(Handle(host.get()));
    edit->Width = 100;
    edit->Height = 21;
    edit->Ctl3D = 0;
    edit->MaxLength = maxLength;
    edit->Text = ByteString(text);
    edit->SetDataKind(kind);
    // Linked before CreateControl, so that a change sent while the initial text is put in would be
    // recorded too.
    edit->eChange = changes.Link();
    edit->CreateControl();
    return *edit;
  }
  QLineEdit& Line() { return *static_cast<QLineEdit*>(Widget(*edit)); }
  TData Value() {
    TData value;
    edit->vValue(value, 0);
    return value;
  }

  std::unique_ptr<QWidget> host;
  std::unique_ptr<Edit> edit;
  Probe changes;
};

// Types any text, one key per character, as an input method would.
void Type(QWidget* control, const QString& text) {
  // Goes by UTF-16 units, so a character beyond the 16-bit plane would arrive as two halves.
  // TypeEach sends whole strings and does not split them.
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(control, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(control, &release);
  }
}

// What a keyboard, an input method or the clipboard can bring: control
// bytes, the code page's own letters, characters it lacks inside and beyond
// the 16-bit plane, and lone surrogates.
QStringList StrangeCharacters() {
  QStringList all;
  for (char16_t c = 0; c < 0x20; ++c) all << QString(QChar(c));
  for (const char16_t c : {u'\x7F', u'\x98', u'\xA0', u'\xAD', u'\xFEFF', u'\xFFFF', u'\xD800', u'\xDFFF'})
    all << QString(QChar(c));
  // The emoji takes two UTF-16 units, so lengths in units and in characters differ. The last three
  // entries can be part of a number and put the integer reader to a harder test than plain
  // rubbish.
  all << QString::fromUtf8("Ж") << QString::fromUtf8("ё") << QString::fromUtf8("€") << QString::fromUtf8("✓")
      << QString::fromUtf8("日") << QString::fromUtf8("😀") << QString::fromUtf8("\u0301") << "7" << "-" << "$";
  return all;
}

// Types each character as one key, as an input method would.
void TypeEach(QWidget* control, const QStringList& characters) {
  for (const QString& c : characters) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, c);
    QCoreApplication::sendEvent(control, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, c);
    QCoreApplication::sendEvent(control, &release);
  }
}

TEST(EditParse, IntegerReaderParseRule) {
  // A number has a sign or a hex prefix, not both, and no blanks; the whole text must fit the
  // rule. Values keep their low 32 bits: 4294967297 is 2^32 + 1 and gives 1, and $ffffffff gives
  // -1.
  const struct {
    std::string_view Text;
    std::optional<std::int32_t> Value;
  } cases[] = {
      {"12", 12},    {"-7", -7},       {"+7", 7},          {"$ff", 255},      {"0x1f", 31},
      {"007", 7},    {"0", 0},         {"$ffffffff", -1},  {"4294967297", 1},  // wraps in 32 bits
      {"1.5", {}},   {" 5", {}},       {"--1", {}},        {"", {}},          {"-", {}},
      {"+", {}},     {"$", {}},        {"0x", {}},         {"$fg", {}},       {"0x1g", {}},
      {"x1", {}},    {"-$1", {}},      {"12a", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Edit::ParseInteger(c.Text), c.Value) << c.Text;
}

TEST_F(EditTest, TextReaderFiresNothingAtStartThenEveryChange) {
  Make(Edit::DataKind::Text, "0");
  EXPECT_TRUE(changes.Received.empty());
  Line().end(false);
  QTest::keyClick(&Line(), Qt::Key_5);
  ASSERT_EQ(changes.Received.size(), 1u);
  EXPECT_EQ(AsText(changes.Received[0]), "05");
  EXPECT_EQ(AsText(Value()), "05");
}

// The converted text is kept between reads: every way the text can change
// must show in the next read.
TEST_F(EditTest, ReadsFollowEveryChangeOfTheText) {
  Make(Edit::DataKind::Text, "ab");
  EXPECT_EQ(AsText(Value()), "ab");
  Line().setText(QString::fromUtf8("Жx"));
  // 0xC6 is Ж in Windows-1251. The escape ends before the x, which is no hex digit.
  EXPECT_EQ(AsText(Value()), "\xC6x");
  Line().end(false);
  QTest::keyClick(&Line(), Qt::Key_7);
  EXPECT_EQ(AsText(Value()), "\xC6x7");
  // setText empties the undo history, so this takes back the typed 7 and nothing before it.
  Line().undo();
  EXPECT_EQ(AsText(Value()), "\xC6x");
  Line().selectAll();
  Line().insert("q");
  EXPECT_EQ(AsText(Value()), "q");
  Line().clear();
  EXPECT_EQ(AsText(Value()), "");

  Make(Edit::DataKind::Integer, "12");
  EXPECT_EQ(AsInteger(Value()), 12);
  Line().setText("$1F");
  EXPECT_EQ(AsInteger(Value()), 31);
  Line().setText("12");
  EXPECT_EQ(AsInteger(Value()), 12);
}

// A pull answered without a call to the box must still see every change.
TEST_F(EditTest, TakenTextsFollowTheBox) {
  Make(Edit::DataKind::Text, "007");
  const EventLink link = MakeLink<&Edit::vValue>(0, edit.get());
  const auto take = [&link] {
    // A null record carries no text of its own, so TakeText has to pull one through the link.
    TData none;
    return TakeText(none, link, ByteString()).str();
  };
  EXPECT_EQ(take(), "007");
  EXPECT_EQ(take(), "007");
  Line().end(false);
  QTest::keyClick(&Line(), Qt::Key_8);
  EXPECT_EQ(take(), "0078");
  Line().setText("007");
  EXPECT_EQ(take(), "007");
  // Here the kind changes while the text stays, so an answer kept for the text alone would be
  // wrong: 007 reads as 7. Back in the text kind the zeros return, because the box itself was not
  // rewritten.
  edit->SetDataKind(Edit::DataKind::Integer);
  EXPECT_EQ(take(), "7");
  edit->SetDataKind(Edit::DataKind::Text);
  EXPECT_EQ(take(), "007");
}

TEST_F(EditTest, IntegerReaderUndoesALetterAndRestoresTheCaret) {
  Make(Edit::DataKind::Integer, "12");
  QTest::keyClick(&Line(), Qt::Key_Q);  // straight after the initial text: back to 12, caret after it
  EXPECT_EQ(Line().text(), "12");
  EXPECT_EQ(Line().cursorPosition(), 2);
  EXPECT_TRUE(changes.Received.empty());
  Line().setCursorPosition(1);
  QTest::keyClick(&Line(), Qt::Key_3);  // 132, caret after the 3
  ASSERT_EQ(changes.Received.size(), 1u);
  EXPECT_EQ(AsInteger(changes.Received[0]), 132);
  // The caret stood at 2 inside 132. Putting the text back must not move it to the end, or a
  // typist's next digit would land in the wrong place.
  QTest::keyClick(&Line(), Qt::Key_Q);
  EXPECT_EQ(Line().text(), "132");
  EXPECT_EQ(Line().cursorPosition(), 2);
  EXPECT_EQ(changes.Received.size(), 1u);
  EXPECT_EQ(AsInteger(Value()), 132);
}

TEST_F(EditTest, IntegerReaderEmptiedBoxShowsZeroAndFiresNothing) {
  Make(Edit::DataKind::Integer, "12");
  Line().selectAll();
  // An empty text has no integer value, so the box fills in a 0 by itself and sends no change.
  QTest::keyClick(&Line(), Qt::Key_Backspace);
  EXPECT_EQ(Line().text(), "0");
  EXPECT_TRUE(changes.Received.empty());
  QTest::keyClick(&Line(), Qt::Key_Q);  // undone back to the 0
  EXPECT_EQ(Line().text(), "0");
}

TEST_F(EditTest, IntegerReaderKeepsStartsOfNumbersWithoutAValue) {
  // These have no value yet, but taking them back would make it impossible to type a negative or
  // hexadecimal number. They stay in the box, and a pull answers null.
  for (const char* start : {"-", "$", "0x"}) {
    Make(Edit::DataKind::Integer, "");
    QTest::keyClicks(&Line(), start);
    EXPECT_EQ(Line().text(), start);
    EXPECT_TRUE(IsNull(Value())) << start;
  }
  Make(Edit::DataKind::Integer, "");
  // The boxes built in the loop shared this probe, so their records are dropped first.
  changes.Received.clear();
  QTest::keyClicks(&Line(), "0X1F");
  EXPECT_EQ(Line().text(), "0X1F");
  ASSERT_FALSE(changes.Received.empty());
  EXPECT_EQ(AsInteger(changes.Received.back()), 31);
}

TEST_F(EditTest, EnterWithEEnterFiresOnceAndClearsWithoutAChange) {
  Make(Edit::DataKind::Text, "sin(X)");
  Probe enter, keyDown, chars;
  // With eEnter linked, Return is reported there alone; the other two probes show that it is not
  // sent a second time as a key or a character.
  edit->eEnter = enter.Link();
  edit->eKeyDown = keyDown.Link();
  edit->eChar = chars.Link();
  edit->ClearAfterEnter = true;
  QTest::keyClick(&Line(), Qt::Key_Return);
  ASSERT_EQ(enter.Received.size(), 1u);
  EXPECT_EQ(AsText(enter.Received[0]), "sin(X)");
  EXPECT_TRUE(keyDown.Received.empty());
  EXPECT_TRUE(chars.Received.empty());
  EXPECT_EQ(Line().text(), "");
  EXPECT_TRUE(changes.Received.empty());
  QTest::keyClick(&Line(), Qt::Key_7);  // the next keystroke notifies again
  EXPECT_EQ(changes.Received.size(), 1u);
}

TEST_F(EditTest, EnterWithoutEEnterFiresKeyDownAndIsStillSwallowed) {
  Make(Edit::DataKind::Text, "1");
  Probe keyDown, chars;
  edit->eKeyDown = keyDown.Link();
  edit->eChar = chars.Link();
  QTest::keyClick(&Line(), Qt::Key_Return);
  ASSERT_EQ(keyDown.Received.size(), 1u);
  // 13 is the code of the Return key.
  EXPECT_EQ(AsInteger(keyDown.Received[0]), 13);
  EXPECT_TRUE(chars.Received.empty());
}

TEST_F(EditTest, AnyTypedTextIsHandledAndLeavesTheCodePageAsQuestionMarks) {
  Make(Edit::DataKind::Text, "");
  Type(&Line(), QString::fromUtf8("Жx€✓日"));
  ASSERT_FALSE(changes.Received.empty());
  EXPECT_EQ(AsText(changes.Received.back()), Cp1251("Жx€??"));
  Make(Edit::DataKind::Integer, "5");
  // Only the 9 leaves a valid number behind; the other characters are taken back one by one,
  // giving 59.
  Type(&Line(), QString::fromUtf8("9✓ \x01x"));
  EXPECT_EQ(Line().text(), "59");
  // A pasted text of any length is taken whole, never cut short unnoticed.
  Line().setText(QString(1100000, QLatin1Char('7')));
  EXPECT_EQ(Line().text().size(), 1100000);
  EXPECT_TRUE(IsInteger(Value()));
}

// 100 000 characters of every strange kind, pasted at once and typed one by
// one: each reader keeps going, the text reader passes on one byte per
// character, and the integer reader undoes what is no number.
TEST_F(EditTest, HundredThousandStrangeCharactersNeitherCrashNorHang) {
  const QStringList strange = StrangeCharacters();
  QString flood;
  for (qsizetype i = 0; flood.size() < 100000; ++i) flood += strange[i % strange.size()];

  Make(Edit::DataKind::Text, "", 200000);
  Line().insert(flood);
  ASSERT_EQ(changes.Received.size(), 1u);
  const ByteString sent = AsText(changes.Received[0]);
  // One round of the list is 51 UTF-16 units but 49 characters: the emoji is two units, and the
  // two surrogates stand side by side and join into a pair. So 100 000 units hold about 96 000
  // characters.
  EXPECT_GT(sent.size(), 90000u);
  // Counted in whole characters, as a pair of units leaves as a single question mark.
  EXPECT_EQ(sent.size(), static_cast<std::size_t>(Line().text().toUcs4().size()));
  EXPECT_EQ(sent, ToCp1251(Line().text()));
  Make(Edit::DataKind::Text, "");
  TypeEach(&Line(), strange);
  QInputMethodEvent composed;  // what an input method commits arrives in one piece
  composed.setCommitString(strange.join(QString()));
  QCoreApplication::sendEvent(&Line(), &composed);
  EXPECT_EQ(AsText(Value()), ToCp1251(Line().text()));
  EXPECT_EQ(AsText(changes.Received.back()), AsText(Value()));

  Make(Edit::DataKind::Integer, "", 200000);
  QTest::keyClicks(&Line(), "12");
  changes.Received.clear();
  Line().insert(flood);
  QStringList noDigits = strange;
  // Typed after the 12, a 7 would make the valid number 127 and be kept. The minus and the dollar
  // sign can stay in the list, since neither may follow a digit.
  noDigits.removeAll("7");
  TypeEach(&Line(), noDigits);
  QInputMethodEvent noNumber;
  noNumber.setCommitString(noDigits.join(QString()));
  QCoreApplication::sendEvent(&Line(), &noNumber);
  Line().insert(QString(100000, QLatin1Char('x')));
  EXPECT_EQ(Line().text(), "12");
  EXPECT_EQ(Line().cursorPosition(), 2);
  EXPECT_TRUE(changes.Received.empty());
  // Leading zeros do not use up the range, so 100 000 digits still read as 7, and the whole text
  // counts as one change.
  Line().setText(QString(99999, QLatin1Char('0')) + QLatin1Char('7'));  // 100 000 digits
  ASSERT_EQ(changes.Received.size(), 1u);
  EXPECT_EQ(AsInteger(changes.Received[0]), 7);
}

}  // namespace
}  // namespace vostrel::testing
