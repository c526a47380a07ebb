#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "runtime/dispatch.h"

namespace vostrel {

// The digits of the last integer a pin gave as digits, kept so that those of
// the same integer are copied and those of an integer one above come by
// adding one to them, as a counter's steps do.
class LastDigits {
 public:
  // The digits of n written to end right before `end`, as PutDecimal writes
  // them; the 11 bytes before `end` are room Put may use. Gives their start.
  char* Put(std::int32_t n, char* end) noexcept {
    if (size_ != 0 && n == number_) {
      // The same number: the same digits.
      std::memcpy(end - sizeof bytes_, bytes_, sizeof bytes_);
      return end - size_;
    }
    char* start;
    if (number_ >= 0 && number_ != INT32_MAX && n == number_ + 1) {
      // The digits of a number that is not negative, plus one: the nines
      // at the end turn to zeros, the digit before them goes up by one, and
      // a text of nines only gets a "1" in front.
      start = end - size_;
      std::memcpy(end - sizeof bytes_, bytes_, sizeof bytes_);
      char* at = end;
      while (--at >= start && *at == '9') *at = '0';
      if (at < start) {
        *--start = '1';
      } else {
        ++*at;
      }
    } else {
      start = PutDecimal(n, end);
    }
    number_ = n;
    size_ = static_cast<std::uint8_t>(end - start);
    std::memcpy(bytes_, end - sizeof bytes_, sizeof bytes_);
    return start;
  }

 private:
  std::int32_t number_ = -1;  // none yet
  std::uint8_t size_ = 0;
  char bytes_[11];  // the digits end at the end
};

// A text read by TakeText, held as the string it came in, or, for a lone
// integer item of the event, as its decimal digits without a string made
// for them (they are the digits TakeText would convert it to).
class TakenText {
 public:
  TakenText() noexcept = default;
  TakenText(const TakenText&) = delete;
  TakenText& operator=(const TakenText&) = delete;

  // Digits are written by `last` when there is one.
  [[gnu::always_inline]] void Take(TData& incoming, const EventLink& link, const ByteString& fallback,
                                   LastDigits* last = nullptr) {
    if (fallback.empty() && DigitsCome(incoming, link)) {
      PutDigits(incoming, link, last);
      return;
    }
    text_ = TakeText(incoming, link, fallback);
    view_ = text_.view();
  }
  // As Take with an empty default, for a text to be made in `room`, storage
  // that holds none: a text in the storage of `kept`, if there is one, is
  // not held and nothing is made, which gives true; else the text is made
  // there. Nothing is made when the read throws. Digits are written by
  // `last` when there is one.
  static bool MakeUnlessShared(TakenText* room, TData& incoming, const EventLink& link, const ByteString* kept,
                               LastDigits* last) {
    if (DigitsCome(incoming, link)) {
      (new (room) TakenText)->PutDigits(incoming, link, last);
      return false;
    }
    // A noted text is looked at where it lies, and copied only to be held.
    ByteString text;
    if (const ByteString* noted = NotedText(link)) {
      if (kept && noted->SharesStorage(*kept)) return true;
      text = *noted;
    } else {
      text = TakeUnnotedText(incoming, link, ByteString());
      if (kept && text.SharesStorage(*kept)) return true;
    }
    auto* const made = new (room) TakenText;
    made->text_ = std::move(text);
    made->view_ = made->text_.view();
    return false;
  }
  std::string_view view() const noexcept { return view_; }
  const char* data() const noexcept { return view_.data(); }
  std::size_t size() const noexcept { return view_.size(); }
  // The string the text came in; empty for digits.
  const ByteString& String() const noexcept { return text_; }
  // True for the digits of an integer, which came in no string.
  bool Digits() const noexcept { return text_.empty() && !view_.empty(); }
  // The integer of the digits.
  std::int32_t Number() const noexcept { return number_; }

 private:
  // True for an unconnected pin without a default and a lone integer item:
  // TakeText would take and convert that very item, which PutDigits takes
  // as its digits.
  static bool DigitsCome(const TData& incoming, const EventLink& link) noexcept {
    return !link.Connected() && incoming.Kind == KindInteger && incoming.Next == nullptr;
  }
  [[gnu::always_inline]] void PutDigits(TData& incoming, const EventLink& link, LastDigits* last) {
    char* const end = digits_ + sizeof digits_;
    number_ = TakeInteger(incoming, link, 0);
    const char* const start = last ? last->Put(number_, end) : PutDecimal(number_, end);
    view_ = std::string_view(start, static_cast<std::size_t>(end - start));
  }

  ByteString text_;
  std::string_view view_;
  char digits_[12];
  std::int32_t number_;
};

}  // namespace vostrel
