#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/link.h"
#include "text/take_read.h"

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
  void Fold(std::uint64_t steady);
  void FillFolded(std::span<const TakenText> values, ByteString& into) const;
  std::vector<EventLink> args_;
  // The mask last cut into segments, for this many arguments (none yet).
  ByteString readMask_;
  std::size_t readCount_ = static_cast<std::size_t>(-1);
  std::vector<Segment> segments_;
  bool maskPlain_ = false;  // readMask_ holds no marker byte: segments_ is its cut
  // What is kept per argument: the last value found to hold neither "%" nor
  // a marker byte, held so that its storage (and so its bytes) stays as it
  // is, and a value that shares it is plain without a look (the empty text at
  // first). LastBytes is where the bytes of the last value lay: a value met
  // there again is likely to come again, and only such a one is held. A
  // hint, never a proof. Digits writes the digits of the integers it gives.
  struct Argument {
    ByteString Plain;
    std::uintptr_t LastBytes = 0;
    LastDigits Digits;
  };
  std::vector<Argument> arguments_;
  // The segments with the values of the steady arguments (those whose value
  // shares the storage of their Plain; bit i for argument i + 1, none beyond
  // the 64th) written into their stretches: Stretches holds the stretches,
  // the Start of Segments counts in it. Valid for readMask_ while the same
  // arguments, Args, are steady and their Plain stays.
  struct Folding {
    std::string Stretches;
    std::vector<Segment> Segments;
    std::uint64_t Args = 0;
    bool Valid = false;
    bool Whole = false;  // every placeholder's value is written into Stretches
    // The number of the one argument whose value goes into every placeholder
    // of Segments, when there is one (else 0), and how many those are.
    std::size_t Only = 0;
    std::size_t Uses = 0;
  };
  // The fold in use, and the one made before it for other steady arguments,
  // kept for when those are steady again (as they are when a value comes
  // and goes again and again).
  Folding folded_;
  Folding otherFold_;
  bool nested_ = false;       // a pass is running
};

}  // namespace vostrel
