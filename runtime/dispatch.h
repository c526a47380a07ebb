#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "runtime/data.h"
#include "runtime/link.h"

namespace vostrel {

// Firing: the target's work pin receives the record given.
void FireRecord(const EventLink& link, TData& record);
void FireValue(const EventLink& link, const TData& value);
void FireInteger(const EventLink& link, std::int32_t n);
void FireReal(const EventLink& link, double x);
void FireText(const EventLink& link, ByteString text);
void FireNull(const EventLink& link);

// FireRecord as the last act of a relay: a routine that only links call
// (never a pin called directly) and that RegisterRelay made known. The
// routine of link is called here, and whoever called the relay, the
// dispatcher or a pull, follows that routine's forward request as the firing
// would have. A record that came with a request of its own, or a network that
// no longer dispatches, is fired through FireRecord.
void RelayRecord(TData& record, const EventLink& link);
void RegisterRelay(PinRoutine relay);

// Forwarding: the last act of a work pin, on the record that pin received.
void ForwardValue(TData& record, const EventLink& link, TData value);
void ForwardNull(TData& record, const EventLink& link) noexcept;
void ForwardInteger(TData& record, const EventLink& link, std::int32_t n) noexcept;
void ForwardReal(TData& record, const EventLink& link, double x) noexcept;
void ForwardText(TData& record, const EventLink& link, ByteString text) noexcept;
void ForwardStream(TData& record, const EventLink& link, Stream* stream) noexcept;
// Forwards the record as it is.
void ForwardRecord(TData& record, const EventLink& link) noexcept;

// Pulling.
void PullValue(TData& record, const EventLink& link);
std::int32_t PullInteger(const EventLink& link);
Stream* PullStream(const EventLink& link);
ArrayAccess* PullArray(const EventLink& link);
MatrixAccess* PullMatrix(const EventLink& link);

// Taking reads: the connected source; else the element's own non-empty
// default; else the next item of the value that arrived with the event.
// `fallback` of TakeValue may be null (no default).
TData TakeValue(TData& incoming, const EventLink& link, const TData* fallback);
ByteString TakeText(TData& incoming, const EventLink& link, const ByteString& fallback);
// The first two steps of TakeValue without a copy of the default: the value
// pulled through a connected link into `room` (a null record), else the
// default itself when it is not null; nullptr when TakeValue would go on to
// the incoming value.
const TData* PeekValue(const EventLink& link, const TData* fallback, TData& room);
std::int32_t TakeInteger(TData& incoming, const EventLink& link, std::int32_t fallback);
double TakeReal(TData& incoming, const EventLink& link, double fallback);
Stream* TakeStream(TData& incoming, const EventLink& link, Stream* fallback);

// What the last pull through a link was found to give, while the wiring has
// not changed since (Changes): the text Source holds, as long as it still
// holds the storage of Text, which no one can then change; or the flag as
// an integer; or, with neither, that the link's pins must be called. Notes
// are made only while the network runs.
struct PullMemo {
  std::uint64_t Changes = 0;
  const ByteString* Source = nullptr;
  ByteString Text;
  const bool* Flag = nullptr;
};

namespace detail {
ByteString TakeTextFrom(TData& incoming, const EventLink& link, const ByteString& fallback);
std::int32_t TakeIntegerFrom(TData& incoming, const EventLink& link, std::int32_t fallback);
const TData* PeekValueFrom(const EventLink& link, const TData* fallback, TData& room);
}  // namespace detail

// The text noted for a link that its source still holds: what TakeText
// gives first, where it lies; nullptr when TakeText takes its other steps.
inline const ByteString* NotedText(const EventLink& link) noexcept {
  if (const PullMemo* memo = link.Memo;
      memo && memo->Source && memo->Changes == WiringChanges() && memo->Source->SharesStorage(memo->Text)) {
    return &memo->Text;
  }
  return nullptr;
}

// The commonest taking reads are made in place: a text noted for the link
// that its source still holds; an unconnected pin's own default; and an
// unconnected pin without a default reading the lone item that came with
// the event, which is moved out, the record left null as the plain steps
// leave it. TakeUnnotedText is TakeText where NotedText gave none.
inline ByteString TakeUnnotedText(TData& incoming, const EventLink& link, const ByteString& fallback) {
  if (!link.Connected()) {
    if (!fallback.empty()) return fallback;
    if (incoming.Kind == KindText && !incoming.Next) {
      ByteString text = std::move(incoming.Text);
      SetNull(incoming);
      return text;
    }
  }
  return detail::TakeTextFrom(incoming, link, fallback);
}

inline ByteString TakeText(TData& incoming, const EventLink& link, const ByteString& fallback) {
  if (const ByteString* noted = NotedText(link)) return *noted;
  return TakeUnnotedText(incoming, link, fallback);
}

// Always inline: out of line, the call costs more than the answer.
[[gnu::always_inline]] inline std::int32_t TakeInteger(TData& incoming, const EventLink& link, std::int32_t fallback) {
  if (!link.Connected()) {
    if (fallback != 0) return fallback;
    if (incoming.Kind == KindInteger && !incoming.Next) {
      const std::int32_t n = incoming.IntValue;
      SetNull(incoming);
      return n;
    }
  }
  return detail::TakeIntegerFrom(incoming, link, fallback);
}

// The flag noted for a connected link, read as 1 or 0 where it is, without
// calling a pin; false when no such note holds.
inline bool PeekFlag(const EventLink& link, std::int32_t& n) noexcept {
  if (const PullMemo* memo = link.Memo; memo && memo->Flag && memo->Changes == WiringChanges()) {
    n = *memo->Flag ? 1 : 0;
    return true;
  }
  return false;
}

// A flag noted for the link is read where it is.
inline const TData* PeekValue(const EventLink& link, const TData* fallback, TData& room) {
  if (std::int32_t flag = 0; PeekFlag(link, flag)) {
    SetInteger(room, flag);
    return &room;
  }
  return detail::PeekValueFrom(link, fallback, room);
}

// Where a pull through a value pin leads, for pins that can tell without
// being called: on through the link Next; or to exactly the text Text
// holds, as it is; or to the integer 1 while Flag holds and 0 while it does
// not. The answer holds while WiringChanges() stays as it was when it was
// given (and, for Text, while it keeps its storage). None: the pin must be
// called.
struct PullRoute {
  const EventLink* Next = nullptr;
  const ByteString* Text = nullptr;
  const bool* Flag = nullptr;
};
using PullRouteRoutine = PullRoute (*)(void* target, std::uint16_t index);
// Lets TakeText and PeekValue follow the links of `pin` instead of calling
// them. Only for pins whose pull changes nothing, so that not calling them
// is not seen.
void RegisterPullRoute(PinRoutine pin, PullRouteRoutine route);

// Network start. The runtime begins in its Building state: firing does
// nothing and pulling leaves the record as the reader prepared it.
void EnableDispatch() noexcept;
bool DispatchEnabled() noexcept;
using StartRoutine = void (*)(void* object);
void RegisterStartHandler(StartRoutine routine, void* object);
void RunStartHandlers();
bool Started() noexcept;
void SetStarted(bool started) noexcept;
// Back to the Building state with an empty start queue: for a fresh network
// in the same process (tests build many).
void ResetRuntime();

// Shows text in a modal box captioned "String-Debug".
void DebugMessage(std::string_view text);

}  // namespace vostrel
