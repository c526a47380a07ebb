#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/dispatch.h"

namespace vostrel {

// A text read by TakeText, held as the string it came in, or, for a lone
// integer item of the event, as its decimal digits without a string made
// for them (they are the digits TakeText would convert it to).
class TakenText {
 public:
  TakenText() noexcept = default;
  TakenText(const TakenText&) = delete;
  TakenText& operator=(const TakenText&) = delete;

  void Take(TData& incoming, const EventLink& link, const ByteString& fallback) {
    if (fallback.empty() && TakeDigits(incoming, link)) return;
    text_ = TakeText(incoming, link, fallback);
    view_ = text_.view();
  }
  // As Take with an empty default, except that a text in the storage of
  // `kept` is not held: true then, and this is left as it was.
  bool TakeUnlessShared(TData& incoming, const EventLink& link, const ByteString& kept) {
    if (TakeDigits(incoming, link)) return false;
    ByteString text = TakeText(incoming, link, ByteString());
    if (text.SharesStorage(kept)) return true;
    text_ = std::move(text);
    view_ = text_.view();
    return false;
  }
  std::string_view view() const noexcept { return view_; }
  const char* data() const noexcept { return view_.data(); }
  std::size_t size() const noexcept { return view_.size(); }
  // The string the text came in; empty for digits.
  const ByteString& String() const noexcept { return text_; }
  // True for the digits of an integer, which came in no string.
  bool Digits() const noexcept { return text_.empty() && !view_.empty(); }

 private:
  // The digits, for an unconnected pin without a default and a lone integer
  // item: TakeText would take and convert that very item. False for the rest.
  bool TakeDigits(TData& incoming, const EventLink& link) {
    if (link.Connected() || incoming.Kind != KindInteger || incoming.Next != nullptr) return false;
    char* const end = digits_ + sizeof digits_;
    const char* const start = PutDecimal(TakeInteger(incoming, link, 0), end);
    view_ = std::string_view(start, static_cast<std::size_t>(end - start));
    return true;
  }

  ByteString text_;
  std::string_view view_;
  char digits_[12];
};

}  // namespace vostrel
