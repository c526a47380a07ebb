#include "runtime/byte_string.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <ostream>

namespace vostrel {

ByteString::Block* ByteString::Block::Make(std::size_t capacity) {
  auto* b = static_cast<Block*>(::operator new(sizeof(Block) + capacity));
  b->refs = 1;
  b->size = 0;
  b->capacity = capacity;
  return b;
}

ByteString::ByteString(std::string_view bytes) {
  if (bytes.empty()) return;
  block_ = Block::Make(bytes.size());
  std::memcpy(block_->chars(), bytes.data(), bytes.size());
  block_->size = bytes.size();
}

std::ostream& operator<<(std::ostream& out, const ByteString& s) { return out << s.view(); }

// The appended bytes may lie inside this very string: in place they are
// copied to the tail beyond its end, so the two ranges never overlap; when
// the string grows they are copied before the old block is released.
void ByteString::Grow(std::string_view bytes) {
  if (bytes.empty()) return;
  const std::size_t old = size();
  const std::size_t needed = old + bytes.size();
  Block* grown = Block::Make(std::max(needed, old + old / 2 + 16));
  if (old) std::memcpy(grown->chars(), block_->chars(), old);
  std::memcpy(grown->chars() + old, bytes.data(), bytes.size());
  grown->size = needed;
  Release();
  block_ = grown;
}

void ByteString::reserve(std::size_t capacity) {
  if (block_ && block_->refs == 1 && block_->capacity >= capacity) return;
  const std::size_t old = size();
  if (capacity <= old && (!block_ || block_->refs == 1)) return;
  Block* grown = Block::Make(std::max(capacity, old));
  if (old) std::memcpy(grown->chars(), block_->chars(), old);
  grown->size = old;
  Release();
  block_ = grown;
}

}  // namespace vostrel
