#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "runtime/dispatch.h"

namespace vostrel {

// The taking reads of the text elements for their commonest
// case: an unconnected pin without a default, reading the single item that
// arrived with the event. The runtime's read copies that item and then
// empties the incoming record; here the item is taken over, which gives the
// same value and leaves the record null as the runtime's read does. Every
// other case (a connected pin, a default, a chain, another kind) goes to the
// runtime's own read.

// True when a taking read of `link` with an empty default would take the
// incoming record's only item, and that item is of `kind`.
inline bool TakesLoneItem(const TData& incoming, const EventLink& link, std::uint8_t kind) noexcept {
  return !link.Connected() && incoming.Kind == kind && incoming.Next == nullptr;
}

// TakeText.
inline ByteString TakeTextOver(TData& incoming, const EventLink& link, const ByteString& fallback) {
  if (fallback.empty() && TakesLoneItem(incoming, link, KindText)) {
    ByteString text = std::move(incoming.Text);
    SetNull(incoming);
    return text;
  }
  return TakeText(incoming, link, fallback);
}

// TakeInteger.
inline std::int32_t TakeIntegerOver(TData& incoming, const EventLink& link, std::int32_t fallback) {
  if (fallback == 0 && TakesLoneItem(incoming, link, KindInteger)) {
    const std::int32_t n = incoming.IntValue;
    SetNull(incoming);
    return n;
  }
  return TakeInteger(incoming, link, fallback);
}

// The decimal text IntegerToText gives, written backwards so that it ends
// right before `end`: at most 11 bytes, "-" and digits. Gives its start.
inline char* PutDecimal(std::int32_t n, char* end) noexcept {
  std::uint32_t magnitude = n < 0 ? 0U - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
  do {
    *--end = static_cast<char>('0' + magnitude % 10U);
    magnitude /= 10U;
  } while (magnitude != 0);
  if (n < 0) *--end = '-';
  return end;
}

// A text read by TakeText, held as the string it came in, or, for a lone
// integer item of the event, as its decimal digits without a string made
// for them (they are as TakeText would convert them).
class TakenText {
 public:
  TakenText() noexcept = default;
  TakenText(const TakenText&) = delete;
  TakenText& operator=(const TakenText&) = delete;

  void Take(TData& incoming, const EventLink& link, const ByteString& fallback) {
    if (fallback.empty() && TakesLoneItem(incoming, link, KindInteger)) {
      char* const end = digits_ + sizeof digits_;
      const char* const start = PutDecimal(incoming.IntValue, end);
      view_ = std::string_view(start, static_cast<std::size_t>(end - start));
      SetNull(incoming);
      return;
    }
    text_ = TakeTextOver(incoming, link, fallback);
    view_ = text_.view();
  }
  std::string_view view() const noexcept { return view_; }
  const char* data() const noexcept { return view_.data(); }
  std::size_t size() const noexcept { return view_.size(); }
  // The string the text came in; empty for digits.
  const ByteString& String() const noexcept { return text_; }
  // True for the digits of an integer, which came in no string.
  bool Digits() const noexcept { return text_.empty() && !view_.empty(); }
  // The text as a string (made for digits).
  ByteString ToString() const { return Digits() ? ByteString(view_) : text_; }

 private:
  ByteString text_;
  std::string_view view_;
  char digits_[12];
};

}  // namespace vostrel
