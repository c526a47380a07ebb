#pragma once

#include <cstddef>
#include <iterator>
#include <vector>

namespace vostrel {

// One point of the plotted series.
struct ChartPoint {
  double X = 0.0;
  double Y = 0.0;
};

// The points of a series in order, added at the back and dropped at the
// front. They lie in blocks of 2 MiB once the series is past its first
// few thousand points, and the kernel is asked to back each such block with
// one large page where it can. A million points then take 8 of those in
// place of 4,000 small pages, each of which costs a fault when first
// touched; on a virtual machine such faults cost more than the points' own
// work.
class ChartPoints {
  struct Block {
    ChartPoint* Points;
    std::size_t Capacity;
  };

 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ChartPoint;
    using difference_type = std::ptrdiff_t;
    using pointer = const ChartPoint*;
    using reference = const ChartPoint&;

    const_iterator() = default;
    reference operator*() const noexcept { return *at_; }
    pointer operator->() const noexcept { return at_; }
    const_iterator& operator++() noexcept {
      // The end of a block leads to the next one; the last block's end is
      // the end of the points.
      if (++at_ == blockEnd_ && block_ != last_) {
        ++block_;
        at_ = block_->Points;
        blockEnd_ = at_ + block_->Capacity;
      }
      return *this;
    }
    const_iterator operator++(int) noexcept {
      const const_iterator before = *this;
      ++*this;
      return before;
    }
    // The block too: the end of the last block may be where another begins.
    bool operator==(const const_iterator& other) const noexcept {
      return at_ == other.at_ && block_ == other.block_;
    }

   private:
    friend class ChartPoints;
    const_iterator(const Block* block, const Block* last, std::size_t at) noexcept
        : block_(block), last_(last), at_(block->Points + at), blockEnd_(block->Points + block->Capacity) {}
    const Block* block_ = nullptr;
    const Block* last_ = nullptr;
    const ChartPoint* at_ = nullptr;
    const ChartPoint* blockEnd_ = nullptr;
  };

  ChartPoints() = default;
  ChartPoints(const ChartPoints&) = delete;
  ChartPoints& operator=(const ChartPoints&) = delete;
  ChartPoints(ChartPoints&& other) noexcept;
  ChartPoints& operator=(ChartPoints&& other) noexcept;
  ~ChartPoints() { clear(); }

  void push_back(const ChartPoint& point) {
    if (blocks_.empty() || end_ == blocks_.back().Capacity) AddBlock();
    blocks_.back().Points[end_++] = point;
    ++size_;
  }
  // Drops the first point; there must be one.
  void pop_front();
  // Drops every point and gives the memory back.
  void clear() noexcept;

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const ChartPoint& front() const noexcept { return blocks_.front().Points[begin_]; }
  const ChartPoint& back() const noexcept { return blocks_.back().Points[end_ - 1]; }
  const_iterator begin() const noexcept {
    return empty() ? end() : const_iterator(&blocks_.front(), &blocks_.back(), begin_);
  }
  const_iterator end() const noexcept {
    return blocks_.empty() ? const_iterator() : const_iterator(&blocks_.back(), &blocks_.back(), end_);
  }

 private:
  void AddBlock();

  std::vector<Block> blocks_;
  std::size_t begin_ = 0;  // the first point in the first block
  std::size_t end_ = 0;    // past the last point in the last block
  std::size_t size_ = 0;
};

}  // namespace vostrel
