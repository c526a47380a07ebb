#include "gui/edit.h"

#include "runtime/dispatch.h"

namespace vostrel {

namespace {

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

// The text reader changes nothing: a pull of a text box's value gives its
// text as it is, and may be answered from that text without a call.
PullRoute Edit::TextPullRoute(void* target, std::uint16_t) {
  const auto& edit = *static_cast<Edit*>(target);
  return {nullptr, edit.reader_.Call == &ReadText ? &edit.text_ : nullptr};
}

const bool Edit::routeKnown_ = (RegisterPullRoute(RoutineOf<&Edit::vValue>(), &Edit::TextPullRoute), true);

Edit::Edit(ControlHandle parentControl) : Win(parentControl) { SetDataKind(DataKind::Text); }

void Edit::SetDataKind(DataKind kind) {
  reader_ = {kind == DataKind::Integer ? &ReadInteger : &ReadText, this};
  NoteWiringChange();
}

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
  MakeControl(ControlKind::Edit);
  Win::CreateControl();
  SetControlText(Text);  // fires nothing: the notify flag starts cleared
  lastValidText_ = text_;
  lastNumber_.reset();
  // The caret that goes with it is where the control put it with the text:
  // a keystroke undone before any other comes back there.
  lastValidCaret_ = Caret();
}

// No default limit: a pasted text is never cut short without a word.
ByteString Edit::Limited(const ByteString& text) const {
  if (MaxLength <= 0 || text.size() <= static_cast<std::size_t>(MaxLength)) return text;
  return ByteString(text.view().substr(0, static_cast<std::size_t>(MaxLength)));
}

// The change notification sets the notify flag again, even when the text
// stays the same and the control reports no change.
void Edit::SetControlText(const ByteString& text) {
  const ByteString limited = Limited(text);
  const bool changed = ShowText(limited);
  text_ = limited;
  if (changed) TextChanged();
  notify_ = true;
}

void Edit::Type(const ByteString& text) {
  const ByteString limited = Limited(text);
  if (!ShowText(limited)) return;
  text_ = limited;
  TextChanged();
}

void Edit::TextEdited(const ByteString& text) {
  text_ = text;
  TextChanged();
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

bool Edit::ReadText(Edit& edit, TData& out) {
  SetText(out, edit.text_);
  return true;
}

// A keystroke that cannot lead to a number is undone at once, caret and all;
// the start of a number (-, $, 0x) stays but gives nothing; an emptied box
// shows 0.
bool Edit::ReadInteger(Edit& edit, TData& out) {
  if (edit.lastNumber_ && edit.text_ == edit.lastValidText_) {  // read as this number before
    edit.lastValidCaret_ = edit.Caret();
    SetInteger(out, *edit.lastNumber_);
    return true;
  }
  return ReadNewInteger(edit, out);
}

bool Edit::ReadNewInteger(Edit& edit, TData& out) {
  const ByteString text = edit.text_;
  const std::int32_t caret = edit.Caret();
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
    edit.SetCaret(edit.lastValidCaret_);
  } else if (text.empty()) {
    edit.notify_ = false;
    edit.SetControlText("0");
    edit.lastValidText_ = "0";
    edit.lastNumber_ = 0;
  }
  return false;
}

}  // namespace vostrel
