#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/data.h"
#include "runtime/link.h"

namespace vostrel {

// Copies every event to its outputs in index order; each output's whole
// downstream chain runs before the next output fires.
class Hub final : public Element {
 public:
  std::uint8_t InCount = 0;  // how many inputs the schema wires; no effect
  std::vector<EventLink> eOut;

  std::uint8_t OutCount() const noexcept { return static_cast<std::uint8_t>(eOut.size()); }
  void SetOutCount(std::uint8_t count) { eOut.resize(count); }

  // Every input is this one pin; the index is ignored.
  void wIn(TData& record, std::uint16_t index);
};

// A hub as the schemas make it: its input count noted, its outputs sized.
inline std::unique_ptr<Hub> MakeHub(std::uint8_t inCount, std::uint8_t outCount) {
  auto hub = std::make_unique<Hub>();
  hub->InCount = inCount;
  hub->SetOutCount(outCount);
  return hub;
}

// Replaces an event's value by the value pulled from dData, else Data.
class DoData final : public Element {
 public:
  TData Data;
  EventLink dData;
  EventLink eOut;

  void wDo(TData& record, std::uint16_t index);
};

// Sends the number of the input that fired.
class ChanelToIndex final : public Element {
 public:
  std::int32_t Count = 0;  // how many inputs the schema wires; no effect
  EventLink eIndex;

  void wIn(TData& record, std::uint16_t index);
};

// Compares two operands and passes the received value to eTrue or eFalse.
// Type: 0 =, 1 <, 2 >, 3 <=, 4 >=, 5 <>.
class If_else final : public Element {
 public:
  std::uint8_t Type = 0;
  TData Op1;
  TData Op2;
  EventLink dOp1;
  EventLink dOp2;
  EventLink eTrue;
  EventLink eFalse;

  void wCompare(TData& record, std::uint16_t index);

 private:
  void CompareTaking(TData& record);
};

}  // namespace vostrel
