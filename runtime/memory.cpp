#include "runtime/memory.h"

namespace vostrel {

void Memory::SetDefault(const TData& value) {
  default_ = value;
  default_.Next = nullptr;
  stored_ = default_;
}

void Memory::vValue(TData& record, std::uint16_t) { record = stored_; }

}  // namespace vostrel
