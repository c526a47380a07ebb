#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/data.h"
#include "runtime/dispatch.h"
#include "runtime/link.h"
#include "tests/support/probes.h"

namespace vostrel::testing {

// A record as "kind:text", e.g. "1:7", "2:X", "0:" for null.
inline std::string Show(const TData& d) { return std::to_string(d.Kind) + ":" + AsText(d).str(); }

// An element that writes what its work pin receives into a journal shared by
// several probes, so tests can check the order of events across elements, and
// answers pulls of its value pin with Answer.
class JournalProbe final : public Element {
 public:
  JournalProbe(std::string name, std::vector<std::string>& journal) : name_(std::move(name)), journal_(journal) {}

  void wIn(TData& record, std::uint16_t index) {
    journal_.push_back(name_ + "[" + std::to_string(index) + "] " + Show(record));
    if (OnEvent) OnEvent(record, index);
  }
  void vValue(TData& record, std::uint16_t) {
    ++Pulls;
    record = Answer;
  }

  EventLink In(std::uint16_t index = 0) { return MakeLink<&JournalProbe::wIn>(index, this); }
  EventLink Value() { return MakeLink<&JournalProbe::vValue>(0, this); }

  // Runs inside the work pin, after the record is journaled.
  std::function<void(TData& record, std::uint16_t index)> OnEvent;
  TData Answer;
  int Pulls = 0;

 private:
  std::string name_;
  std::vector<std::string>& journal_;
};

}  // namespace vostrel::testing
