#include "runtime/multi.h"

#include "runtime/dispatch.h"

namespace vostrel {

namespace {

// The schemas keep every index inside the slot counts they give; an index
// outside them behaves as an unconnected slot rather than reading past the end.
const EventLink kUnconnected{};

const EventLink& Slot(const std::vector<EventLink>& slots, std::uint16_t index) noexcept {
  return index < slots.size() ? slots[index] : kUnconnected;
}

// A pull through either face of a boundary goes on through the link on
// the other side; a child not built yet would be built by it.
PullRoute InnerPullRoute(void* target, std::uint16_t index) {
  const auto& face = *static_cast<EditMulti*>(target);
  return {face.Host ? &Slot(face.Host->dIn, index) : &kUnconnected, nullptr};
}

PullRoute OuterPullRoute(void* target, std::uint16_t index) {
  const EditMulti* boundary = static_cast<MultiElement*>(target)->Boundary();
  return {boundary ? &Slot(boundary->dOut, index) : nullptr, nullptr};
}

const bool kRoutesKnown = (RegisterPullRoute(RoutineOf<&EditMulti::vIn>(), &InnerPullRoute),
                           RegisterPullRoute(RoutineOf<&MultiElement::vOut>(), &OuterPullRoute),
                           RegisterRelay(RoutineOf<&EditMulti::wOut>()),
                           RegisterRelay(RoutineOf<&MultiElement::wIn>()), true);

}  // namespace

void EditMulti::wOut(TData& record, std::uint16_t index) {
  if (Host) FireRecord(Slot(Host->eOut, index), record);
}

void detail::PinThunk<EditMulti, &EditMulti::wOut>::Call(void* target, TData& record, std::uint16_t index) {
  const MultiElement* host = static_cast<EditMulti*>(target)->Host;
  if (host) RelayRecord(record, Slot(host->eOut, index));
}

void EditMulti::vIn(TData& record, std::uint16_t index) {
  PullValue(record, Host ? Slot(Host->dIn, index) : kUnconnected);
}

MultiElement::~MultiElement() {
  if (boundary_) delete boundary_->Child;  // the child frees its boundary
}

void MultiElement::wIn(TData& record, std::uint16_t index) {
  EnsureChild();
  if (boundary_) FireRecord(Slot(boundary_->eIn, index), record);
}

void detail::PinThunk<MultiElement, &MultiElement::wIn>::Call(void* target, TData& record, std::uint16_t index) {
  auto& host = *static_cast<MultiElement*>(target);
  host.EnsureChild();
  if (const EditMulti* boundary = host.Boundary()) RelayRecord(record, Slot(boundary->eIn, index));
}

void MultiElement::vOut(TData& record, std::uint16_t index) {
  EnsureChild();
  PullValue(record, boundary_ ? Slot(boundary_->dOut, index) : kUnconnected);
}

void MultiElement::SetFactory(ChildFactory factory) {
  factory_ = factory;
  if (Deferred == 0) EnsureChild();
}

void MultiElement::EnsureChild() {
  if (boundary_ || !factory_) return;
  // Grandchildren built on the way see the network as not started, so every
  // start handler of this subtree waits for the one run below.
  const bool wasStarted = Started();
  SetStarted(false);
  boundary_ = factory_(this, parentControl_, ParentSchema);
  NoteWiringChange();
  if (wasStarted) RunStartHandlers();
}

EditMulti& TClassMultiBase::MakeBoundary(std::size_t inputs, std::size_t values) {
  boundary_ = std::make_unique<EditMulti>();
  boundary_->eIn.resize(inputs);
  boundary_->dOut.resize(values);
  return *boundary_;
}

void TClassMultiBase::BindBoundary(MultiElement* host) noexcept {
  boundary_->Host = host;
  boundary_->Child = this;
  NoteWiringChange();
}

}  // namespace vostrel
