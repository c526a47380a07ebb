#include "gui/edit.h"

#include <limits>

#include <QApplication>
#include <QLineEdit>

#include "gui/codepage.h"
#include "runtime/dispatch.h"

namespace vostrel {

namespace {

QLineEdit* LineEdit(Edit& edit) { return static_cast<QLineEdit*>(edit.Control()); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One or more digits of the base, accumulated in 32 bits with wrapping.
std::optional<std::uint32_t> Digits(std::string_view text, std::uint32_t base) {
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0 || static_cast<std::uint32_t>(digit) >= base) return std::nullopt;
    value = value * base + static_cast<std::uint32_t>(digit);
  }
  return value;
}

}  // namespace

Edit::Edit(QWidget* parentControl) : Win(parentControl) { SetDataKind(DataKind::Text); }

void Edit::SetDataKind(DataKind kind) { reader_ = {kind == DataKind::Integer ? &ReadInteger : &ReadText, this}; }

std::optional<std::int32_t> Edit::ParseInteger(std::string_view text) {
  std::optional<std::uint32_t> value;
  if (text.empty()) return std::nullopt;
  if (text[0] == '$') {
    value = Digits(text.substr(1), 16);
  } else if (text[0] == '+' || text[0] == '-') {
    value = Digits(text.substr(1), 10);
    if (value && text[0] == '-') value = 0u - *value;
  } else if (text.size() > 1 && text[0] == '0' && text[1] == 'x') {
    value = Digits(text.substr(2), 16);
  } else {
    value = Digits(text, 10);
  }
  if (!value) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

void Edit::CreateControl() {
  auto* edit = new QLineEdit(ParentControl());
  SetControl(edit);
  edit->setEchoMode(QLineEdit::Password);
  edit->setReadOnly(ReadOnly);
  edit->setAlignment((Alignment == 1 ? Qt::AlignRight : (Alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft)) |
                     Qt::AlignVCenter);
  Win::CreateControl();
  // No default limit: a pasted text is never cut short without a word.
  edit->setMaxLength(MaxLength > 0 ? MaxLength : std::numeric_limits<int>::max());
  // Qt reports every change of the text, typed or set, right after it.
  QObject::connect(edit, &QLineEdit::textChanged, edit, [this] {
    bytesCurrent_ = false;
    TextChanged();
  });
  bytesCurrent_ = false;
  SetControlText(Text);  // fires nothing: the notify flag starts cleared
  lastValidText_ = Text;
  lastNumber_.reset();
  // The caret that goes with it is where the control put it with the text:
  // a keystroke undone before any other comes back there.
  lastValidCaret_ = edit->cursorPosition();
  // Made masked, shown plainly unless Password: Qt's style keeps the masking
  // character, so masking can come back without a new control.
  if (!Password) edit->setEchoMode(QLineEdit::Normal);
}

// The change notification sets the notify flag again, even when the text
// stays the same and Qt reports no change.
void Edit::SetControlText(const ByteString& text) {
  LineEdit(*this)->setText(FromCp1251(text));
  notify_ = true;
}

void Edit::TextChanged() {
  if (notify_) {
    TData value;
    if (Read(value)) FireValue(eChange, value);
  }
  notify_ = true;
}

void Edit::vValue(TData& record, std::uint16_t) {
  if (!Read(record)) SetNull(record);
}

void Edit::KeyDown(std::int32_t& key) {
  if (key != KeyReturn) {
    Win::KeyDown(key);
    return;
  }
  if (eEnter.Connected()) {
    TData value;
    if (Read(value)) {
      FireValue(eEnter, value);
      if (ClearAfterEnter && Control()) {
        notify_ = false;
        SetControlText(ByteString());
      }
    }
  } else {
    Win::KeyDown(key);
  }
  key = 0;  // Enter is swallowed, and its character with it
}

ByteString Edit::ControlBytes() {
  if (!bytesCurrent_) {
    convertedBytes_ = ToCp1251(LineEdit(*this)->text());
    bytesCurrent_ = true;
  }
  return convertedBytes_;
}

bool Edit::ReadText(Edit& edit, TData& out) {
  SetText(out, edit.ControlBytes());
  return true;
}

// A keystroke that cannot lead to a number is undone at once, caret and all;
// the start of a number (-, $, 0x) stays but gives nothing; an emptied box
// shows 0.
bool Edit::ReadInteger(Edit& edit, TData& out) {
  QLineEdit* line = LineEdit(edit);
  const ByteString text = edit.ControlBytes();
  const std::int32_t caret = line->cursorPosition();
  if (edit.lastNumber_ && text == edit.lastValidText_) {  // read as this number before
    edit.lastValidCaret_ = caret;
    SetInteger(out, *edit.lastNumber_);
    return true;
  }
  std::string lowered = text.str();
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (const std::optional<std::int32_t> number = ParseInteger(lowered)) {
    edit.lastValidText_ = text;
    edit.lastValidCaret_ = caret;
    edit.lastNumber_ = number;
    SetInteger(out, *number);
    return true;
  }
  if (!ParseInteger(lowered + "0")) {
    edit.notify_ = false;
    edit.SetControlText(edit.lastValidText_);
    line->setCursorPosition(edit.lastValidCaret_);
  } else if (text.empty()) {
    edit.notify_ = false;
    edit.SetControlText("0");
    edit.lastValidText_ = "0";
    edit.lastNumber_ = 0;
  }
  return false;
}

}  // namespace vostrel
