/*
 * Feeds incoming numbers into a series and marks the picture for a redraw after each change. The
 * series starts with its points whole in points_; passing the limit moves them to buckets_, and
 * only Clear leads back. Whether buckets_ is empty thus tells which form is in use.
 */
#include "gui/grapher.h"

#include "runtime/dispatch.h"
#include "runtime/stream.h"

namespace vostrel {

void ChartSeries::Add(double y, double step, std::int32_t window, std::int64_t wholeLimit) {
  const bool whole = buckets_.empty() && (window > 0 || count_ < wholeLimit);
  if (whole && window > 0 && count_ >= window) {
    points_.pop_front();
    --count_;
  }
  // A window of 1 has just dropped its only point, so each point then lands at X 0.
  const ChartPoint point{count_ == 0 ? 0.0 : lastX_ + step, y};
  lastX_ = point.X;
  if (whole) {
    points_.push_back(point);
  } else {
    if (buckets_.empty()) SumUp();
    // count_ is still the new point's index, as it grows only below.
    Bucketise({count_, point});
  }
  ++count_;
}

void ChartSeries::Clear() { *this = ChartSeries(); }

void ChartSeries::SumUp() {
  std::int64_t index = 0;
  for (const ChartPoint& point : points_) Bucketise({index++, point});
  points_.clear();  // lets the memory go
}

void ChartSeries::Bucketise(const Bucket::Entry& entry) {
  // bucketEnd_ starts at 0, so index 0 opens the first bucket and back() never meets an empty
  // vector.
  if (entry.Index < bucketEnd_) {
    buckets_.back().Extend(entry);
  } else {
    OpenBucket(entry);
  }
}

// Buckets start at multiples of their width; pairs merge only when every
// bucket is full, so the merged ones are full and aligned again.
void ChartSeries::OpenBucket(const Bucket::Entry& entry) {
  // At width 1, 65536 full buckets become 32768 of width 2, and point 65536 opens one that ends
  // before 65538.
  if (buckets_.size() == BucketLimit) {
    for (std::size_t i = 0; i < BucketLimit / 2; ++i) {
      buckets_[i] = buckets_[2 * i];
      buckets_[i].Absorb(buckets_[2 * i + 1]);
    }
    buckets_.erase(buckets_.begin() + BucketLimit / 2, buckets_.end());
    bucketWidth_ *= 2;
  }
  buckets_.emplace_back(entry);
  bucketEnd_ = entry.Index + bucketWidth_;
}

const ChartPoints& ChartSeries::Kept(ChartPoints& buffer) const {
  if (buckets_.empty()) return points_;
  buffer.clear();
  for (const Bucket& bucket : buckets_) bucket.AppendTo(buffer);
  return buffer;
}

Grapher::Grapher(ControlHandle parentControl) : Win(parentControl) { MakeControl(ControlKind::Plot); }

void Grapher::CreateControl() {
  Win::CreateControl();
  Invalidate();
}

void Grapher::Resized() { Invalidate(); }

void Grapher::wAdd(TData& record, std::uint16_t /*index*/) {
  if (IsStream(record)) {
    series_.Clear();
    if (Stream* stream = TakeStream(record, dValue, nullptr)) {
      const std::string bytes = stream->ReadAll();
      // An odd last byte is ignored; the bytes FF FF give -1.
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto low = static_cast<unsigned char>(bytes[i]);
        const auto high = static_cast<unsigned char>(bytes[i + 1]);
        AddPoint(static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8)));
      }
    }
  } else {
    AddPoint(TakeReal(record, dValue, 0.0));
  }
  Invalidate();
}

void Grapher::wClear(TData& /*record*/, std::uint16_t /*index*/) {
  series_.Clear();
  Invalidate();
}

void Grapher::AddPoint(double y) {
  if (Drawn()) series_.Add(y, Step, MaxPoints, WholeLimit);
}

std::vector<ChartPoint> Grapher::Points() const {
  ChartPoints buffer;
  const ChartPoints& kept = series_.Kept(buffer);
  // Copied out, since kept may refer to the local buffer.
  return {kept.begin(), kept.end()};
}

}  // namespace vostrel
