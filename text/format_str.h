#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/link.h"

namespace vostrel {

// Fills a template that holds the numbered placeholders "%1", "%2", ...;
// "%%" stands for a single "%".
class FormatStr final : public Element {
 public:
  // The template.
  ByteString Mask;
  // The last filled template.
  ByteString Result;

  EventLink eResult;

  // Creates count argument pins (none for a count below 1). Set once, right
  // after creation, before the pins are connected.
  void SetArgCount(std::int32_t count);
  std::size_t ArgCount() const noexcept { return args_.size(); }
  // The pin of "%n", n counted from 1: dArg(1) is dArg1.
  EventLink& dArg(std::size_t n) { return args_.at(n - 1); }

  void wFormat(TData& record, std::uint16_t index);

 private:
  // A stretch of the mask, then the placeholder of value Number (none for 0).
  struct Segment {
    std::size_t Start;
    std::size_t Length;
    std::size_t Number;
  };
  void ReadMask(const ByteString& text);
  ByteString FillSegments(std::span<const ByteString> values) const;
  std::vector<EventLink> args_;
  // The mask last cut into segments, for this many arguments (none yet).
  ByteString readMask_;
  std::size_t readCount_ = static_cast<std::size_t>(-1);
  std::vector<Segment> segments_;
  bool maskPlain_ = false;  // readMask_ holds no marker byte: segments_ is its cut
};

}  // namespace vostrel
