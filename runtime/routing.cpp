#include "runtime/routing.h"

#include <compare>
#include <optional>
#include <string_view>
#include <utility>

#include "runtime/dispatch.h"

namespace vostrel {

namespace {

inline bool Holds(std::partial_ordering order, std::uint8_t type) noexcept {
  switch (type) {
    case 0: return order == 0;
    case 1: return order < 0;
    case 2: return order > 0;
    case 3: return order <= 0;
    case 4: return order >= 0;
    case 5: return order != 0;
    default: return false;
  }
}

unsigned char FoldAscii(unsigned char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Orders texts byte by byte, folding only the ASCII letters a to z at a
// differing byte (Cyrillic letters keep their case); a prefix is the smaller.
std::strong_ordering CompareTextsFolded(std::string_view a, std::string_view b) noexcept {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = FoldAscii(static_cast<unsigned char>(a[i]));
    const auto y = FoldAscii(static_cast<unsigned char>(b[i]));
    if (x != y) return x <=> y;
  }
  return a.size() <=> b.size();
}

// The kind of a decides; b is converted to it. A null a matches only a null b,
// whatever the type; kinds without an order never hold.
bool CompareValues(const TData& a, const TData& b, std::uint8_t type) {
  switch (a.Kind) {
    case KindNull:
      return IsNull(b);
    case KindInteger:
      return Holds(a.IntValue <=> (b.Kind == KindInteger ? b.IntValue : AsInteger(b)), type);
    case KindText: {
      const ByteString other = AsText(b);
      if (type == 0 || type == 5) return Holds(a.Text.view() <=> other.view(), type);
      return Holds(CompareTextsFolded(a.Text, other), type);
    }
    case KindReal:
      return Holds(a.RealValue <=> AsReal(b), type);
    default:
      return false;
  }
}

// An integer operand known without calling a pin or touching the received
// record: a flag noted for the connected link, or the integer default of an
// unconnected pin. Reading it changes nothing, so the full steps may read it
// again.
inline bool KnownInteger(const EventLink& link, const TData& fallback, std::int32_t& n) noexcept {
  if (link.Connected()) return PeekFlag(link, n);
  if (fallback.Kind != KindInteger) return false;
  n = fallback.IntValue;
  return true;
}

}  // namespace

void Hub::wIn(TData& record, std::uint16_t) {
  // Each output gets its own copy: what one branch does to it (a forward
  // included) is not seen by the next, and the received record stays as it came.
  for (std::size_t i = 0; i < eOut.size(); ++i) FireValue(eOut[i], record);
}

void DoData::wDo(TData& record, std::uint16_t) {
  SetNull(record);  // the received value is never sent on
  TData value = TakeValue(record, dData, &Data);
  ForwardValue(record, eOut, std::move(value));
}

void ChanelToIndex::wIn(TData& record, std::uint16_t index) { ForwardInteger(record, eIndex, index); }

// Tests of a setting against a constant, the usual kind, are decided from
// two integers; everything else takes the full steps.
void If_else::wCompare(TData& record, std::uint16_t) {
  std::int32_t a = 0;
  std::int32_t b = 0;
  if (KnownInteger(dOp1, Op1, a) && KnownInteger(dOp2, Op2, b)) {
    ForwardRecord(record, Holds(a <=> b, Type) ? eTrue : eFalse);
    return;
  }
  CompareTaking(record);
}

// The received record goes on as it came. Only an operand taken from it
// changes it, so it is kept aside just before the first such take.
[[gnu::noinline]] void If_else::CompareTaking(TData& record) {
  std::optional<TData> received;
  const auto operand = [&](const EventLink& link, const TData& fallback, TData& room) -> const TData& {
    if (const TData* value = PeekValue(link, &fallback, room)) return *value;
    if (!received) received = record;
    room = TakeValue(record, EventLink{}, nullptr);
    return room;
  };
  TData roomA;
  TData roomB;
  const TData& a = operand(dOp1, Op1, roomA);
  const TData& b = operand(dOp2, Op2, roomB);
  const EventLink& target = CompareValues(a, b, Type) ? eTrue : eFalse;
  if (received) {
    ForwardValue(record, target, std::move(*received));
  } else {
    ForwardRecord(record, target);
  }
}

}  // namespace vostrel
