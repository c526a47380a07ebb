/*
 * Pulls a Memory element's record through its value pin and checks that the stored one stays
 * intact whatever happens to the records given to it or read from it.
 */
#include <gtest/gtest.h>

#include "runtime/dispatch.h"
#include "runtime/memory.h"
#include "tests/runtime/journal_probe.h"

namespace vostrel {
namespace {

using testing::Integer;
using testing::Show;
using testing::Text;

class MemoryTest : public testing::NetworkTest {
 protected:
  TData Pull() {
    TData record;
    PullValue(record, MakeLink<&Memory::vValue>(0, &memory));
    return record;
  }
  Memory memory;
};

TEST_F(MemoryTest, EveryPullGivesTheStoredValueWhateverReadersDoToTheirCopy) {
  EXPECT_EQ(Pull().Kind, KindNull);
  memory.SetDefault(Text("X"));
  TData first = Pull();
  // If the text were shared, the next pull would show the appended word.
  first.Text.append("changed");
  SetInteger(first, 3);
  EXPECT_EQ(Show(Pull()), "2:X");
  EXPECT_EQ(Show(memory.Default()), "2:X");
}

TEST_F(MemoryTest, KeepsOnlyTheHeadOfAChain) {
  TData chain;
  AppendChain(chain, Integer(1));
  AppendChain(chain, Integer(2));
  memory.SetDefault(chain);
  // Freed before the pull, so the stored head must not depend on the caller's chain.
  FreeChain(chain);
  const TData pulled = Pull();
  EXPECT_EQ(Show(pulled), "1:1");
  EXPECT_EQ(pulled.Next, nullptr);
}

}  // namespace
}  // namespace vostrel
