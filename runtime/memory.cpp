#include "runtime/memory.h"

#include "runtime/dispatch.h"

namespace vostrel {

// A stored text is given as it is: its pull may be answered from it.
PullRoute Memory::TextPullRoute(void* target, std::uint16_t) {
  const TData& stored = static_cast<Memory*>(target)->stored_;
  return {nullptr, stored.Kind == KindText ? &stored.Text : nullptr};
}

const bool Memory::routeKnown_ = (RegisterPullRoute(RoutineOf<&Memory::vValue>(), &Memory::TextPullRoute), true);

void Memory::SetDefault(const TData& value) {
  default_ = value;
  default_.Next = nullptr;
  stored_ = default_;
  NoteWiringChange();  // what the pulls of this memory give
}

void Memory::vValue(TData& record, std::uint16_t) { record = stored_; }

}  // namespace vostrel
