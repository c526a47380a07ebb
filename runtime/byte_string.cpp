#include "runtime/byte_string.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <ostream>

namespace vostrel {

namespace {

// Short texts are made and dropped for every value the program computes, so
// their blocks are kept for reuse in a few lists by size: 16, 32, 64, 128 and
// 256 bytes of room. Each list keeps a bounded number of blocks; longer texts
// come from the heap as they are. The sanitizer builds skip the lists, so a
// block used after its release is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRecycle = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kRecycle = false;
#else
constexpr bool kRecycle = true;
#endif
#else
constexpr bool kRecycle = true;
#endif
constexpr std::size_t kClasses = 5;
constexpr std::size_t kSmallest = 16;
constexpr std::size_t kKeptPerClass = 64;

struct FreeBlock {
  FreeBlock* next;
};
struct FreeList {
  FreeBlock* head = nullptr;
  std::size_t count = 0;
};
// The program has one thread (see the reference count).
FreeList g_free[kClasses];

constexpr std::size_t kLargest = kSmallest << (kClasses - 1);

// The list for a room of up to kLargest bytes.
std::size_t ClassOf(std::size_t capacity) noexcept {
  if (capacity <= kSmallest) return 0;
  return static_cast<std::size_t>(std::bit_width(capacity - 1)) - 4;  // 1 for 17 to 32
}

}  // namespace

ByteString::Block* ByteString::Block::Make(std::size_t capacity) {
  void* room = nullptr;
  if (kRecycle && capacity <= kLargest) {
    const std::size_t kind = ClassOf(capacity);
    capacity = kSmallest << kind;
    FreeList& list = g_free[kind];
    if (list.head) {
      room = list.head;
      list.head = list.head->next;
      --list.count;
    }
  }
  if (!room) room = ::operator new(sizeof(Block) + capacity);
  auto* b = new (room) Block;
  b->refs = 1;
  b->size = 0;
  b->capacity = capacity;
  return b;
}

// Every block of up to kLargest bytes of room has the room of its list, a
// power of two.
void ByteString::Block::Free(Block* block) noexcept {
  const std::size_t capacity = block->capacity;
  if (kRecycle && capacity <= kLargest) {
    FreeList& list = g_free[std::countr_zero(capacity) - 4];
    if (list.count < kKeptPerClass) {
      list.head = new (static_cast<void*>(block)) FreeBlock{list.head};
      ++list.count;
      return;
    }
  }
  ::operator delete(block);
}

ByteString::ByteString(std::string_view bytes) {
  if (bytes.empty()) return;
  block_ = Block::Make(bytes.size());
  std::memcpy(block_->chars(), bytes.data(), bytes.size());
  block_->size = bytes.size();
}

ByteString ByteString::ForOverwrite(std::size_t size, char*& bytes) {
  ByteString text;
  bytes = nullptr;
  if (size == 0) return text;
  text.block_ = Block::Make(size);
  text.block_->size = size;
  bytes = text.block_->chars();
  return text;
}

// A storage much larger than the new text is let go rather than kept.
void ByteString::Overwrite(std::size_t size, char*& bytes) {
  bytes = nullptr;
  if (size == 0) {
    Release();
    return;
  }
  if (!block_ || block_->refs != 1 || size > block_->capacity || block_->capacity > 2 * size + 64) {
    Block* const fresh = Block::Make(size);
    Release();
    block_ = fresh;
  }
  block_->size = size;
  bytes = block_->chars();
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
