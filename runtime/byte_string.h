#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iosfwd>
#include <new>
#include <string>
#include <string_view>

namespace vostrel {

// An 8-bit byte string shared by reference count and copied on write.
// Copying costs O(1); appending to a string held only once grows it in place
// (amortised O(1) per byte), which keeps the table's line collector linear.
// The program has one thread, so the count is a plain integer.
class ByteString {
 public:
  ByteString() noexcept = default;
  ByteString(std::string_view bytes);  // NOLINT(google-explicit-constructor): texts are written as literals everywhere
  ByteString(const char* bytes) : ByteString(std::string_view(bytes)) {}  // NOLINT(google-explicit-constructor)
  ByteString(const ByteString& other) noexcept : block_(other.block_) {
    if (block_) ++block_->refs;
  }
  ByteString(ByteString&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  // Taken before the release, which empties other too when it is this.
  ByteString& operator=(const ByteString& other) noexcept {
    Block* const taken = other.block_;
    if (taken) ++taken->refs;
    Release();
    block_ = taken;
    return *this;
  }
  ByteString& operator=(ByteString&& other) noexcept {
    if (this != &other) {
      Release();
      block_ = other.block_;
      other.block_ = nullptr;
    }
    return *this;
  }
  ~ByteString() { Release(); }

  const char* data() const noexcept { return block_ ? block_->chars() : ""; }
  std::size_t size() const noexcept { return block_ ? block_->size : 0; }
  bool empty() const noexcept { return size() == 0; }
  std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT(google-explicit-constructor)
  std::string str() const { return std::string(view()); }
  char operator[](std::size_t i) const noexcept { return data()[i]; }

  // The common case, room in a string held only here, is inline; the rest
  // (a first block, a shared one, growth) is in Grow.
  void append(std::string_view bytes) {
    if (block_ && block_->refs == 1 && block_->capacity - block_->size >= bytes.size()) {
      if (!bytes.empty()) std::memcpy(block_->chars() + block_->size, bytes.data(), bytes.size());
      block_->size += bytes.size();
      return;
    }
    Grow(bytes);
  }
  void push_back(char c) { append(std::string_view(&c, 1)); }
  // Room for `count` more bytes at the end, in a string then held only here
  // (grown as append grows it), which the caller writes before the text is
  // read or copied: a piece is copied in by whatever suits its length. Gives
  // where the bytes go; nothing for none.
  char* Extend(std::size_t count) {
    if (count == 0) return nullptr;
    if (!block_ || block_->refs != 1 || block_->capacity - block_->size < count) {
      reserve(std::max(size() + count, size() + size() / 2 + 16));
    }
    char* const at = block_->chars() + block_->size;
    block_->size += count;
    return at;
  }
  // A new text of `size` bytes that the caller writes through `bytes` before
  // the text is read or copied: a text whose length is known up front is
  // assembled without any checks per piece.
  static ByteString ForOverwrite(std::size_t size, char*& bytes);
  // The same for a string that is to be replaced: its own storage is used
  // again when it is held only here and fits the new text, so that an
  // element that builds a text of about the same length on every pass keeps
  // one storage instead of taking a new one and letting the old go. The old
  // bytes are gone either way.
  void Overwrite(std::size_t size, char*& bytes);
  // Room for at least `capacity` bytes held only here, so a text assembled
  // piece by piece up to that length is not moved again. The bytes stay.
  void reserve(std::size_t capacity);
  void clear() noexcept { Release(); }
  // True when both hold the same storage, so they hold the same bytes (a
  // shared storage never changes), or are both empty.
  bool SharesStorage(const ByteString& other) const noexcept { return block_ == other.block_; }
  // Number of holders of the shared storage (0 for the empty string).
  std::size_t use_count() const noexcept { return block_ ? block_->refs : 0; }

  // Two strings that share their storage hold the same bytes, without a look at them.
  friend bool operator==(const ByteString& a, const ByteString& b) noexcept {
    return a.block_ == b.block_ || a.view() == b.view();
  }
  friend bool operator==(const ByteString& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const ByteString& a, const char* b) noexcept { return a.view() == std::string_view(b); }
  friend std::ostream& operator<<(std::ostream& out, const ByteString& s);

 private:
  struct Block {
    std::size_t refs;
    std::size_t size;
    std::size_t capacity;
    char* chars() noexcept { return reinterpret_cast<char*>(this + 1); }
    // Room for at least `capacity` bytes, held once, empty.
    static Block* Make(std::size_t capacity);
    static void Free(Block* block) noexcept;
  };
  void Grow(std::string_view bytes);
  void Release() noexcept {
    if (block_ && --block_->refs == 0) Block::Free(block_);
    block_ = nullptr;
  }

  Block* block_ = nullptr;
};

}  // namespace vostrel
