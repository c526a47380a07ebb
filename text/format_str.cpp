#include "text/format_str.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <memory>
#include <new>
#include <span>
#include <string>

#include "runtime/dispatch.h"
#include "text/copy_short.h"
#include "text/replace_all.h"
#include "text/take_read.h"

namespace vostrel {

namespace {

// Stands for a "%%" of the mask while the placeholders are filled.
constexpr std::string_view kPercentMarker("\0", 1);
// Put in front of every inserted value, so that a placeholder directly
// followed by a value that begins with a digit still counts as ended.
constexpr std::string_view kValueMarker("\1", 1);

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

bool IsMarker(char c) noexcept { return c == kPercentMarker[0] || c == kValueMarker[0]; }

// Texts are short: a plain loop beats the library's searches here.
bool HasPercentOrMarker(std::string_view s) noexcept {
  for (const char c : s)
    if (c == '%' || IsMarker(c)) return true;
  return false;
}

// Drops the value markers and turns the percent markers back into "%". Both
// markers are single bytes and neither replacement makes the other's marker,
// so one pass gives what the two replacements in turn would.
ByteString Unmark(const ByteString& text) {
  const std::string_view s = text.view();
  std::size_t at = 0;
  while (at < s.size() && !IsMarker(s[at])) ++at;
  if (at == s.size()) return text;
  ByteString result;
  result.reserve(s.size());
  std::size_t copied = 0;
  for (; at < s.size(); ++at) {
    if (!IsMarker(s[at])) continue;
    result.append(s.substr(copied, at - copied));
    if (s[at] == kPercentMarker[0]) result.push_back('%');
    copied = at + 1;
  }
  result.append(s.substr(copied));
  return result;
}

// The template filled step by step: the doubled percent signs become markers,
// each placeholder in turn is replaced (also inside values inserted for lower
// ones) with a marker in front of its value, and the markers go at the end.
ByteString FillInTurn(const ByteString& mask, std::span<const std::string_view> values) {
  ByteString s = ReplaceAll(mask, "%%", kPercentMarker);
  std::string substitute(kValueMarker);
  for (std::size_t i = 1; i <= values.size(); ++i) {
    char digits[24] = {'%'};
    const char* end = std::to_chars(digits + 1, digits + sizeof digits, i).ptr;
    const std::string_view placeholder(digits, static_cast<std::size_t>(end - digits));
    substitute.resize(kValueMarker.size());
    substitute.append(values[i - 1]);
    // "%1" of "%12" is not a placeholder: a digit right after it vetoes.
    const auto followedByDigit = [placeholder](std::string_view text, std::size_t at) {
      const std::size_t after = at + placeholder.size();
      return after < text.size() && IsDigit(text[after]);
    };
    s = ReplaceAll(s, placeholder, substitute, followedByDigit);
  }
  return Unmark(s);
}

}  // namespace

void FormatStr::SetArgCount(std::int32_t count) {
  const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
  args_.assign(n, {});
  arguments_.assign(n, {});
  folded_.Valid = otherFold_.Valid = false;
}

// A mask without marker bytes, cut into segments: a stretch copied as it is,
// then the placeholder that follows it, if any. A "%" with a run of digits is
// the placeholder of that number when it is one of 1 to the argument count
// (no leading zero), and "%%" ends a stretch with one "%". Nothing for a mask
// with a marker byte.
void FormatStr::ReadMask(const ByteString& text) {
  readMask_ = text;
  const std::string_view mask = text.view();
  readCount_ = args_.size();
  segments_.clear();
  maskPlain_ = false;
  const std::size_t size = mask.size();
  const auto segment = [this](std::size_t start, std::size_t end, std::size_t number) {
    if (end > start || number != 0) segments_.push_back({start, end - start, number});
  };
  std::size_t copied = 0;
  std::size_t at = 0;
  while (at < size) {
    if (mask[at] != '%') {
      if (IsMarker(mask[at])) return;
      ++at;
      continue;
    }
    std::size_t next = at + 1;
    if (next < size && mask[next] == '%') {
      segment(copied, next, 0);
      copied = at = next + 1;
      continue;
    }
    std::size_t number = 0;
    const bool canonical = next < size && mask[next] != '0';
    while (next < size && IsDigit(mask[next])) {
      if (number <= readCount_) number = number * 10 + static_cast<std::size_t>(mask[next] - '0');
      ++next;
    }
    if (canonical && number >= 1 && number <= readCount_) {
      segment(copied, at, number);
      copied = next;
    }
    at = next;
  }
  segment(copied, size, 0);
  maskPlain_ = true;
}

namespace {

// The bit of argument i (counted from 0) in a set of steady arguments; none
// beyond the 64th, which is then never written into the stretches.
std::uint64_t ArgumentBit(std::size_t i) noexcept { return i < 64 ? std::uint64_t{1} << i : 0; }

// Stands for more than one argument among the placeholders of a fold.
constexpr std::size_t kMany = static_cast<std::size_t>(-1);

}  // namespace

// The mask's segments with the values of the steady arguments, which read as
// their Plain, written into the stretches.
void FormatStr::Fold(std::uint64_t steady) {
  std::string& stretches = folded_.Stretches;
  std::vector<Segment>& segments = folded_.Segments;
  stretches.clear();
  segments.clear();
  const char* const mask = readMask_.data();
  std::size_t start = 0;  // where the stretch being made begins in stretches
  for (const Segment& segment : segments_) {
    stretches.append(mask + segment.Start, segment.Length);
    if (segment.Number == 0) continue;
    if ((steady & ArgumentBit(segment.Number - 1)) != 0) {
      stretches.append(arguments_[segment.Number - 1].Plain.view());
      continue;
    }
    segments.push_back({start, stretches.size() - start, segment.Number});
    start = stretches.size();
  }
  if (stretches.size() > start) segments.push_back({start, stretches.size() - start, 0});
  folded_.Only = 0;
  folded_.Uses = 0;
  for (const Segment& segment : segments) {
    if (segment.Number == 0) continue;
    folded_.Only = folded_.Uses == 0 || segment.Number == folded_.Only ? segment.Number : kMany;
    ++folded_.Uses;
  }
  if (folded_.Only == kMany) folded_.Only = 0;
  folded_.Args = steady;
  folded_.Whole = segments.empty() || (segments.size() == 1 && segments[0].Number == 0);
  folded_.Valid = true;
}

// The template filled from the folded segments, for values without a "%":
// then no inserted value can hold or complete a placeholder, every
// placeholder is one of the mask's own, and this gives what the filling in
// turn gives.
void FormatStr::FillFolded(std::span<const TakenText> values, ByteString& into) const {
  // With every value written into the stretches, the text is the stretches
  // alone: the last result is sent again, in its own storage, when it reads
  // the same, as it does while the same values come.
  if (folded_.Whole) {
    SetUnlessSame(into, folded_.Stretches);
    return;
  }
  // The stretches, each followed by the value valueOf gives for its number.
  const auto fill = [this, &into](std::size_t length, const auto& valueOf) {
    char* out = nullptr;
    into.Overwrite(length, out);
    const char* const stretches = folded_.Stretches.data();
    for (const Segment& segment : folded_.Segments) {
      CopyShort(out, stretches + segment.Start, segment.Length);
      out += segment.Length;
      if (segment.Number != 0) {
        const std::string_view value = valueOf(segment.Number);
        CopyShort(out, value.data(), value.size());
        out += value.size();
      }
    }
  };
  if (folded_.Only != 0) {
    // One value in every placeholder left: its length counts once a use.
    const std::string_view value = values[folded_.Only - 1].view();
    fill(folded_.Stretches.size() + folded_.Uses * value.size(), [value](std::size_t) { return value; });
    return;
  }
  std::size_t length = folded_.Stretches.size();
  for (const Segment& segment : folded_.Segments)
    if (segment.Number != 0) length += values[segment.Number - 1].size();
  fill(length, [values](std::size_t number) { return values[number - 1].view(); });
}

namespace {

// Values up to this length are held as found plain. A bound keeps the hold
// cheap for a text that its owner would otherwise grow in place: it then
// copies at most this many bytes.
constexpr std::size_t kHeldLength = 64;

// Marks a pass as running while it lives; the passes that start meanwhile
// are nested in it.
class PassNesting {
 public:
  explicit PassNesting(bool& running) noexcept : running_(running), outermost_(!running) { running_ = true; }
  ~PassNesting() {
    if (outermost_) running_ = false;
  }
  PassNesting(const PassNesting&) = delete;
  PassNesting& operator=(const PassNesting&) = delete;
  bool Outermost() const noexcept { return outermost_; }

 private:
  bool& running_;
  bool outermost_;
};

// Room for the values of one pass, a few in place, more on the heap. A value
// is made in it only where it is taken, and only values made are let go.
class PassValues {
 public:
  explicit PassValues(std::size_t count) : count_(count) {
    if (count > kInPlace) items_ = std::allocator<TakenText>().allocate(count);
  }
  ~PassValues() {
    for (std::uint64_t made = made_; made != 0; made &= made - 1) std::destroy_at(items_ + std::countr_zero(made));
    if (madeBeyond_ != 0) std::destroy_n(items_ + 64, madeBeyond_);
    if (count_ > kInPlace) std::allocator<TakenText>().deallocate(items_, count_);
  }
  PassValues(const PassValues&) = delete;
  PassValues& operator=(const PassValues&) = delete;
  TakenText* Items() const noexcept { return items_; }
  // The values to let go of: those of `made` among the first 64 (bit i for
  // the value i counted from 0), and the first `beyond` of those after them.
  // A value of digits alone holds nothing to let go of.
  void Made(std::uint64_t made, std::size_t beyond) noexcept {
    made_ = made;
    madeBeyond_ = beyond;
  }

 private:
  static constexpr std::size_t kInPlace = 9;
  union Room {
    Room() noexcept {}
    ~Room() {}
    TakenText items[kInPlace];
  };
  Room room_;
  TakenText* items_ = room_.items;
  std::size_t count_;
  std::uint64_t made_ = 0;
  std::size_t madeBeyond_ = 0;
};

}  // namespace

void FormatStr::wFormat(TData& record, std::uint16_t) {
  // The template as it is when the event arrives; reading a value may run
  // this very element again. Nothing else is observable between the reads,
  // so all values are read first, in pin order.
  const ByteString mask = Mask;
  const std::size_t count = args_.size();
  // Only the outermost pass gives an argument a new Plain: a value found in
  // the storage of its Plain is not held, and reads as that Plain until the
  // pass that read it is done.
  const PassNesting nesting(nested_);
  PassValues pass(count);
  TakenText* const taken = pass.Items();
  const EventLink* const links = args_.data();
  Argument* const arguments = arguments_.data();
  // The first 64 arguments may be steady, the others never are.
  const std::size_t flagged = std::min<std::size_t>(count, 64);
  const auto first = [](std::size_t n) { return n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1; };
  const std::uint64_t all = first(flagged);
  std::uint64_t steady = 0;
  std::size_t read = 0;
  try {
    for (; read < flagged; ++read)
      if (TakenText::MakeUnlessShared(taken + read, record, links[read], &arguments[read].Plain,
                                      &arguments[read].Digits)) {
        steady |= std::uint64_t{1} << read;
      }
    for (; read < count; ++read) TakenText::MakeUnlessShared(taken + read, record, links[read], nullptr, nullptr);
  } catch (...) {
    pass.Made(first(std::min(read, flagged)) & ~steady, read - std::min(read, flagged));
    throw;
  }

  // A steady value is plain: only the others are looked at. Those that hold
  // a string are let go of after the pass.
  bool plain = true;
  std::uint64_t held = all & ~steady;
  const auto look = [&](std::size_t i) {
    Argument& argument = arguments[i];
    // The digits of an integer hold no "%" and came in no string to hold
    // or let go of.
    if (taken[i].Digits()) {
      argument.LastBytes = 0;
      held &= ~ArgumentBit(i);
      return;
    }
    const ByteString& value = taken[i].String();
    const auto bytes = reinterpret_cast<std::uintptr_t>(value.data());
    const bool again = bytes == argument.LastBytes;
    argument.LastBytes = bytes;
    if (HasPercentOrMarker(value.view())) {
      plain = false;
    } else if (again && nesting.Outermost() && value.use_count() > 1 && value.size() <= kHeldLength) {
      // A value new on every pass is not worth holding, and a string held
      // nowhere else cannot come again. A fold made with the Plain this
      // replaces no longer fits.
      argument.Plain = value;
      for (Folding* fold : {&folded_, &otherFold_})
        if ((fold->Args & ArgumentBit(i)) != 0) fold->Valid = false;
    }
  };
  for (std::uint64_t others = all & ~steady; others != 0; others &= others - 1)
    look(static_cast<std::size_t>(std::countr_zero(others)));
  for (std::size_t i = flagged; i < count; ++i) look(i);
  pass.Made(held, count - flagged);
  // The mask is cut into segments once and kept while it is the very string
  // cut last time (a shared string never changes); a new mask is cut anew.
  if (plain && (!mask.SharesStorage(readMask_) || readCount_ != count)) {
    ReadMask(mask);
    folded_.Valid = otherFold_.Valid = false;
  }
  if (plain && maskPlain_) {
    // A fold fits while the same arguments are steady.
    if (!folded_.Valid || folded_.Args != steady) {
      std::swap(folded_, otherFold_);
      if (!folded_.Valid || folded_.Args != steady) Fold(steady);
    }
    FillFolded({taken, count}, Result);
  } else {
    std::vector<std::string_view> values(count);
    for (std::size_t i = 0; i < count; ++i)
      values[i] = (steady & ArgumentBit(i)) != 0 ? arguments_[i].Plain.view() : taken[i].view();
    Result = FillInTurn(mask, values);
  }
  ForwardText(record, eResult, Result);
}

}  // namespace vostrel
