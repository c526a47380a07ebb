#include "runtime/byte_string.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <ostream>

namespace vostrel {

struct ByteString::Block {
  std::size_t refs;
  std::size_t size;
  std::size_t capacity;
  char* chars() noexcept { return reinterpret_cast<char*>(this + 1); }

  static Block* Make(std::size_t capacity) {
    auto* b = static_cast<Block*>(::operator new(sizeof(Block) + capacity));
    b->refs = 1;
    b->size = 0;
    b->capacity = capacity;
    return b;
  }
};

ByteString::ByteString(std::string_view bytes) {
  if (bytes.empty()) return;
  block_ = Block::Make(bytes.size());
  std::memcpy(block_->chars(), bytes.data(), bytes.size());
  block_->size = bytes.size();
}

ByteString::ByteString(const ByteString& other) noexcept : block_(other.block_) {
  if (block_) ++block_->refs;
}

ByteString& ByteString::operator=(const ByteString& other) noexcept {
  if (other.block_) ++other.block_->refs;
  Release();
  block_ = other.block_;
  return *this;
}

ByteString& ByteString::operator=(ByteString&& other) noexcept {
  if (this != &other) {
    Release();
    block_ = other.block_;
    other.block_ = nullptr;
  }
  return *this;
}

void ByteString::Release() noexcept {
  if (block_ && --block_->refs == 0) ::operator delete(block_);
  block_ = nullptr;
}

const char* ByteString::data() const noexcept { return block_ ? block_->chars() : ""; }

std::size_t ByteString::size() const noexcept { return block_ ? block_->size : 0; }

std::size_t ByteString::use_count() const noexcept { return block_ ? block_->refs : 0; }

std::ostream& operator<<(std::ostream& out, const ByteString& s) { return out << s.view(); }

void ByteString::append(std::string_view bytes) {
  if (bytes.empty()) return;
  const std::size_t old = size();
  if (block_ && block_->refs == 1 && block_->capacity - old >= bytes.size()) {
    // The appended bytes may lie inside this very string; the tail they are
    // copied to is beyond its end, so the two ranges never overlap.
    std::memcpy(block_->chars() + old, bytes.data(), bytes.size());
    block_->size = old + bytes.size();
    return;
  }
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
