#include "gui/chart_points.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>
#include <utility>

namespace vostrel {

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;
constexpr std::size_t kFirstPoints = 4096;
constexpr std::size_t kMostPoints = kLargePage / sizeof(ChartPoint);

}  // namespace

ChartPoints::ChartPoints(ChartPoints&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      begin_(std::exchange(other.begin_, 0)),
      end_(std::exchange(other.end_, 0)),
      size_(std::exchange(other.size_, 0)) {
  other.blocks_.clear();
}

ChartPoints& ChartPoints::operator=(ChartPoints&& other) noexcept {
  if (this == &other) return *this;
  clear();
  blocks_ = std::move(other.blocks_);
  other.blocks_.clear();
  begin_ = std::exchange(other.begin_, 0);
  end_ = std::exchange(other.end_, 0);
  size_ = std::exchange(other.size_, 0);
  return *this;
}

// A series starts in a block of 64 KiB, of which only the pages it touches
// take memory; one that outgrows it goes on in full-sized blocks. A series
// that drops as many as it adds keeps small blocks while it is short.
void ChartPoints::AddBlock() {
  const std::size_t capacity = size_ < kFirstPoints ? kFirstPoints : kMostPoints;
  const std::size_t bytes = capacity * sizeof(ChartPoint);
  blocks_.reserve(blocks_.size() + 1);  // the push below cannot fail then
  void* room = nullptr;
  if (bytes == kLargePage) {
    room = std::aligned_alloc(kLargePage, bytes);
    // Only a hint: without large pages the block is made of small ones.
    if (room) ::madvise(room, bytes, MADV_HUGEPAGE);
  } else {
    room = std::malloc(bytes);
  }
  if (!room) throw std::bad_alloc();
  blocks_.push_back({static_cast<ChartPoint*>(room), capacity});
  end_ = 0;
}

void ChartPoints::pop_front() {
  ++begin_;
  --size_;
  if (begin_ < blocks_.front().Capacity) return;
  // The first block is used up; it was the last one too when nothing is left.
  if (blocks_.size() == 1) {
    clear();
    return;
  }
  std::free(blocks_.front().Points);
  blocks_.erase(blocks_.begin());
  begin_ = 0;
}

void ChartPoints::clear() noexcept {
  for (const Block& block : blocks_) std::free(block.Points);
  blocks_.clear();
  begin_ = end_ = size_ = 0;
}

}  // namespace vostrel
