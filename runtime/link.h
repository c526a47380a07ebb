#pragma once

#include <cstdint>

#include "runtime/data.h"

namespace vostrel {

// Counts the changes to the network's wiring: every link set, every
// connected link gone, every element freed, and whatever else changes where
// a pull leads (a boundary joined, a child built, dispatching switched). A
// pull that was followed to its source stays valid while the count stays.
namespace detail {
inline std::uint64_t g_wiringChanges = 0;
}
inline std::uint64_t WiringChanges() noexcept { return detail::g_wiringChanges; }
inline void NoteWiringChange() noexcept { ++detail::g_wiringChanges; }

// Every element derives from this so that a schema can own its elements
// through one pointer type.
class Element {
 public:
  Element() = default;
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;
  // A freed element's pins and fields may be followed no more.
  virtual ~Element() { NoteWiringChange(); }
};

// The shape of every work pin and value pin: routine(element, record, index).
using PinRoutine = void (*)(void* target, TData& record, std::uint16_t index);

// What the last pull through a link was found to give (the runtime's).
struct PullMemo;
namespace detail {
void FreePullMemo(PullMemo* memo) noexcept;
}

// One connection of an event pin or data pin. Unconnected while it has no
// routine. Its 32 bytes make arrays of links indexed by a shift.
struct alignas(32) EventLink {
  PinRoutine Routine = nullptr;
  void* Target = nullptr;
  std::uint16_t Index = 0;
  // The link's own note of its last pull, made by the first one; a copy of
  // the link starts without one.
  mutable PullMemo* Memo = nullptr;

  EventLink() noexcept = default;
  EventLink(PinRoutine routine, void* target, std::uint16_t index) noexcept
      : Routine(routine), Target(target), Index(index) {}
  EventLink(const EventLink& other) noexcept : Routine(other.Routine), Target(other.Target), Index(other.Index) {}
  EventLink& operator=(const EventLink& other) noexcept {
    Routine = other.Routine;
    Target = other.Target;
    Index = other.Index;
    NoteWiringChange();
    return *this;
  }
  ~EventLink() {
    if (Routine) NoteWiringChange();
    if (Memo) detail::FreePullMemo(Memo);
  }

  bool Connected() const noexcept { return Routine != nullptr; }
};

inline EventLink MakeLink(std::uint16_t index, PinRoutine routine, void* target) noexcept {
  return EventLink{routine, target, index};
}

namespace detail {
template <auto Pin>
struct PinClass;

template <class E, void (E::*Pin)(TData&, std::uint16_t)>
struct PinClass<Pin> {
  using Type = E;
};

// The class is a type argument as well as part of Pin: g++ 12 gives a thunk
// keyed only by a pointer to a member of a class in an anonymous namespace a
// weak global symbol, so same-named classes of two files would share one thunk.
template <class E, auto Pin>
struct PinThunk {
  static void Call(void* target, TData& record, std::uint16_t index) {
    (static_cast<E*>(target)->*Pin)(record, index);
  }
};
}  // namespace detail

// The routine of the links to a member pin. The class is a template
// argument of its own here too, for the same reason as in PinThunk.
template <auto Pin, class E = typename detail::PinClass<Pin>::Type>
constexpr PinRoutine RoutineOf() noexcept {
  return &detail::PinThunk<E, Pin>::Call;
}

// A link to a member pin: MakeLink<&Hub::wIn>(0, hub).
template <auto Pin>
EventLink MakeLink(std::uint16_t index, typename detail::PinClass<Pin>::Type* target) noexcept {
  return EventLink{RoutineOf<Pin>(), target, index};
}

}  // namespace vostrel
