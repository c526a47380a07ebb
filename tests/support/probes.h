#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/dispatch.h"
#include "tests/support/test_platform.h"

namespace vostrel::testing {

// Records every event it receives (chain links are dropped: they point into
// the firing code's stack).
struct Probe : Element {
  std::vector<TData> Received;
  void wIn(TData& record, std::uint16_t) {
    Received.push_back(record);
    Received.back().Next = nullptr;
  }
  EventLink Link() { return MakeLink<&Probe::wIn>(0, this); }
};

// Answers pulls with its values in turn (the last one repeats) and counts them.
struct Source : Element {
  std::vector<TData> Values;
  int Pulls = 0;
  void vValue(TData& record, std::uint16_t) {
    if (!Values.empty()) record = Values[std::min(static_cast<std::size_t>(Pulls), Values.size() - 1)];
    ++Pulls;
  }
  EventLink Link() { return MakeLink<&Source::vValue>(0, this); }
};

inline TData Text(std::string_view s) {
  TData d;
  SetText(d, ByteString(s));
  return d;
}
inline TData Integer(std::int32_t n) {
  TData d;
  SetInteger(d, n);
  return d;
}
inline TData Real(double x) {
  TData d;
  SetReal(d, x);
  return d;
}

// A running network with the deterministic platform installed.
class NetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRuntime();
    EnableDispatch();
  }
  void TearDown() override { ResetRuntime(); }
  TestPlatform platform;
};

}  // namespace vostrel::testing
