#include "runtime/dispatch.h"

#include <utility>
#include <vector>

#include "runtime/platform.h"

namespace vostrel {

namespace {

struct StartHandler {
  StartRoutine Routine;
  void* Object;
};

struct RuntimeState {
  bool Started = false;
  std::vector<StartHandler> StartQueue;
};

RuntimeState& State() {
  static RuntimeState state;
  return state;
}

// False while the network is being built: Dispatcher and Puller stay idle.
bool g_dispatching = false;

// Calls the link's routine, then follows forward requests in a loop, so long
// pass-through chains run at constant stack depth.
void RunChain(const EventLink* link, TData& record) {
  while (link->Connected()) {
    link->Routine(link->Target, record, link->Index);
    if ((record.Kind & ForwardFlag) == 0) return;
    record.Kind = static_cast<std::uint8_t>(record.Kind & ~ForwardFlag);
    link = record.ForwardTo;
  }
}

void Dispatcher(const EventLink* link, TData& record) {
  if (g_dispatching) RunChain(link, record);
}

std::vector<PinRoutine>& Relays() {
  static std::vector<PinRoutine> relays;
  return relays;
}

// A forward request that a pulled relay's routine left in a record that came
// without one stands for the rest of the relay's firing, which is run here;
// any other stays unheeded.
[[gnu::noinline]] void FollowRelayed(const EventLink& link, TData& record) {
  for (const PinRoutine relay : Relays()) {
    if (relay == link.Routine) {
      record.Kind = static_cast<std::uint8_t>(record.Kind & ~ForwardFlag);
      RunChain(record.ForwardTo, record);
      return;
    }
  }
}

void Puller(const EventLink& link, TData& record) {
  if (!g_dispatching || !link.Connected()) return;
  const bool requested = (record.Kind & ForwardFlag) != 0;
  link.Routine(link.Target, record, link.Index);
  if ((record.Kind & ForwardFlag) != 0 && !requested) [[unlikely]] FollowRelayed(link, record);
}

void MarkForward(TData& record, const EventLink& link) noexcept {
  record.Kind = static_cast<std::uint8_t>(record.Kind | ForwardFlag);
  record.ForwardTo = &link;
}

// The incoming record moves on to the next item of its chain, or becomes null.
void Advance(TData& incoming) {
  if (incoming.Next) {
    incoming = *incoming.Next;
  } else {
    SetNull(incoming);
  }
}

// Step 1 of the plain taking reads: pull a null record through a connected
// link. False when the link is unconnected or its source had nothing.
bool PullConnected(const EventLink& link, TData& record) {
  if (!link.Connected()) return false;
  Puller(link, record);
  return record.Kind != KindNoSource;
}

// Steps 3 and 4 of the plain taking reads: the next item of the incoming
// value, or nothing when it is null.
bool TakeIncoming(TData& incoming, TData& item) {
  if (IsNull(incoming)) return false;
  item = incoming;
  item.Next = nullptr;
  Advance(incoming);
  return true;
}

}  // namespace

void FireRecord(const EventLink& link, TData& record) { Dispatcher(&link, record); }

// Called by the dispatcher or a pull with a record without a request, the
// relay's firing would call link's routine and then follow its forward
// request; the caller follows it instead.
void RelayRecord(TData& record, const EventLink& link) {
  if (!g_dispatching || (record.Kind & ForwardFlag) != 0) [[unlikely]] {
    FireRecord(link, record);
    return;
  }
  if (link.Connected()) link.Routine(link.Target, record, link.Index);
}

void RegisterRelay(PinRoutine relay) { Relays().push_back(relay); }

void FireValue(const EventLink& link, const TData& value) {
  TData copy = value;
  Dispatcher(&link, copy);
}

void FireInteger(const EventLink& link, std::int32_t n) {
  TData record;
  SetInteger(record, n);
  Dispatcher(&link, record);
}

void FireReal(const EventLink& link, double x) {
  TData record;
  SetReal(record, x);
  Dispatcher(&link, record);
}

void FireText(const EventLink& link, ByteString text) {
  TData record;
  SetText(record, std::move(text));
  Dispatcher(&link, record);
}

void FireNull(const EventLink& link) {
  TData record;
  Dispatcher(&link, record);
}

void ForwardValue(TData& record, const EventLink& link, TData value) {
  record = std::move(value);
  MarkForward(record, link);
}

void ForwardNull(TData& record, const EventLink& link) noexcept {
  SetNull(record);
  MarkForward(record, link);
}

void ForwardInteger(TData& record, const EventLink& link, std::int32_t n) noexcept {
  SetInteger(record, n);
  MarkForward(record, link);
}

void ForwardReal(TData& record, const EventLink& link, double x) noexcept {
  SetReal(record, x);
  MarkForward(record, link);
}

void ForwardText(TData& record, const EventLink& link, ByteString text) noexcept {
  SetText(record, std::move(text));
  MarkForward(record, link);
}

void ForwardStream(TData& record, const EventLink& link, Stream* stream) noexcept {
  SetStream(record, stream);
  MarkForward(record, link);
}

void ForwardRecord(TData& record, const EventLink& link) noexcept { MarkForward(record, link); }

void PullValue(TData& record, const EventLink& link) {
  if (link.Connected()) {
    Puller(link, record);
  } else {
    record.Kind = KindNoSource;
  }
}

std::int32_t PullInteger(const EventLink& link) {
  TData record;
  Puller(link, record);
  return AsInteger(record);
}

Stream* PullStream(const EventLink& link) {
  TData record;
  Puller(link, record);
  return AsStream(record);
}

ArrayAccess* PullArray(const EventLink& link) {
  TData record;
  Puller(link, record);
  return record.Kind == KindArray ? static_cast<ArrayAccess*>(record.Ref) : nullptr;
}

MatrixAccess* PullMatrix(const EventLink& link) {
  TData record;
  Puller(link, record);
  return record.Kind == KindMatrix ? static_cast<MatrixAccess*>(record.Ref) : nullptr;
}

TData TakeValue(TData& incoming, const EventLink& link, const TData* fallback) {
  TData result;
  if (link.Connected()) {
    Puller(link, result);
    result.Next = nullptr;
    if (result.Kind != KindNoSource) return result;
  }
  if (fallback && !IsNull(*fallback)) return *fallback;
  if (TakeIncoming(incoming, result)) return result;
  SetNull(result);
  return result;
}

namespace {

struct RouteEntry {
  PinRoutine Pin;
  PullRouteRoutine Route;
};

std::vector<RouteEntry>& Routes() {
  static std::vector<RouteEntry> routes;
  return routes;
}

// Where a pull through link ends, found by following the links of pins that
// can tell where their pulls lead: a route with Text or Flag, or an empty
// one when a pin on the way must be called. Chains of boundaries are short:
// a longer one is not followed.
PullRoute RouteToEnd(const EventLink& link) {
  constexpr int kMostHops = 8;
  const EventLink* at = &link;
  for (int hop = 0; hop < kMostHops && at->Connected(); ++hop) {
    PullRouteRoutine route = nullptr;
    for (const RouteEntry& entry : Routes())
      if (entry.Pin == at->Routine) route = entry.Route;
    if (!route) return {};
    const PullRoute step = route(at->Target, at->Index);
    if (step.Text || step.Flag) return step;
    if (!step.Next) return {};
    at = step.Next;
  }
  return {};
}

}  // namespace

void detail::FreePullMemo(PullMemo* memo) noexcept { delete memo; }

namespace {

// Longer texts are pulled every time, so that a memo keeps no large text alive.
constexpr std::size_t kMemoLength = 4096;

// A new memo is stale: the first pull is made and noted.
[[gnu::noinline]] PullMemo& MemoOf(const EventLink& link) {
  if (!link.Memo) {
    link.Memo = new PullMemo;
    link.Memo->Changes = WiringChanges() - 1;
  }
  return *link.Memo;
}

// The memo a pull through link made afresh is noted in: none while the
// network is being built, for an unconnected link, or for one whose note
// says its pins must be called. (Notes that answer the pull are used where
// TakeText and PeekValue are called, before these plain steps.)
inline PullMemo* NoteFor(const EventLink& link) {
  if (!g_dispatching || !link.Connected()) return nullptr;
  const PullMemo* memo = link.Memo;
  if (memo && memo->Changes == WiringChanges() && !memo->Source && !memo->Flag) return nullptr;
  return &MemoOf(link);
}

// Notes what the pull through link just gave: its route is followed now,
// after the pull, which may have built what it leads through. Kept only
// when the route ends where the pull's value came from.
void Remember(PullMemo& memo, const EventLink& link, const TData& pulled) {
  memo.Changes = WiringChanges();
  memo.Source = nullptr;
  memo.Text.clear();
  memo.Flag = nullptr;
  const PullRoute end = RouteToEnd(link);
  if (end.Text && pulled.Kind == KindText && end.Text->SharesStorage(pulled.Text) &&
      pulled.Text.size() <= kMemoLength) {
    memo.Source = end.Text;
    memo.Text = pulled.Text;
  } else if (end.Flag && pulled.Kind == KindInteger && pulled.IntValue == (*end.Flag ? 1 : 0)) {
    memo.Flag = end.Flag;
  }
}

}  // namespace

void RegisterPullRoute(PinRoutine pin, PullRouteRoutine route) {
  Routes().push_back({pin, route});
  NoteWiringChange();
}

const TData* detail::PeekValueFrom(const EventLink& link, const TData* fallback, TData& room) {
  if (link.Connected()) {
    PullMemo* memo = NoteFor(link);
    Puller(link, room);
    room.Next = nullptr;
    if (memo) Remember(*memo, link, room);
    if (room.Kind != KindNoSource) return &room;
  }
  if (fallback && !IsNull(*fallback)) return fallback;
  return nullptr;
}

namespace {

// The text of a record about to go: a text is moved out rather than copied.
ByteString TextOf(TData& item) { return item.Kind == KindText ? std::move(item.Text) : AsText(item); }

// TakeText's plain steps; what the pull gave is noted in memo, if any.
[[gnu::noinline]] ByteString TakeTextAfresh(TData& incoming, const EventLink& link, const ByteString& fallback,
                                            PullMemo* memo) {
  TData item;
  if (PullConnected(link, item)) {
    if (memo) Remember(*memo, link, item);
    return TextOf(item);
  }
  if (!fallback.empty()) return fallback;
  if (TakeIncoming(incoming, item)) return TextOf(item);
  return fallback;
}

}  // namespace

ByteString detail::TakeTextFrom(TData& incoming, const EventLink& link, const ByteString& fallback) {
  return TakeTextAfresh(incoming, link, fallback, NoteFor(link));
}

std::int32_t detail::TakeIntegerFrom(TData& incoming, const EventLink& link, std::int32_t fallback) {
  TData item;
  if (PullConnected(link, item)) return AsInteger(item);
  if (fallback != 0) return fallback;
  if (TakeIncoming(incoming, item)) return AsInteger(item);
  return fallback;
}

double TakeReal(TData& incoming, const EventLink& link, double fallback) {
  TData item;
  if (PullConnected(link, item)) return AsReal(item);
  if (fallback != 0.0) return fallback;
  if (TakeIncoming(incoming, item)) return AsReal(item);
  return fallback;
}

Stream* TakeStream(TData& incoming, const EventLink& link, Stream* fallback) {
  TData item;
  if (PullConnected(link, item)) return AsStream(item);
  if (fallback) return fallback;
  if (!IsStream(incoming)) return fallback;
  TakeIncoming(incoming, item);
  return AsStream(item);
}

void EnableDispatch() noexcept {
  g_dispatching = true;
  NoteWiringChange();
}

bool DispatchEnabled() noexcept { return g_dispatching; }

void RegisterStartHandler(StartRoutine routine, void* object) { State().StartQueue.push_back({routine, object}); }

void RunStartHandlers() {
  auto& queue = State().StartQueue;
  // A handler may register further handlers; they run in this same pass.
  for (std::size_t i = 0; i < queue.size(); ++i) {
    const StartHandler handler = queue[i];
    handler.Routine(handler.Object);
  }
  queue.clear();
  State().Started = true;
}

bool Started() noexcept { return State().Started; }

void SetStarted(bool started) noexcept { State().Started = started; }

void ResetRuntime() {
  State() = RuntimeState{};
  g_dispatching = false;
  NoteWiringChange();
}

void DebugMessage(std::string_view text) { Services().ShowMessage(text, "String-Debug"); }

}  // namespace vostrel
