/*
 * Checks how a vertical layout sorts, stacks and sizes group boxes inside a container widget, and
 * how layouts, ports and controls may be destroyed in different orders. A box registers through
 * the layout's port, which puts it into the item list by its top. Positions change later, when the
 * container reports a new size or Arrange is called. Most tests therefore add boxes, resize the
 * container and compare widget geometry with sums of padding and heights.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "gui/controls.h"
#include "gui/layout.h"
#include "gui/qt_control.h"
#include "tests/gui/qt_app.h"

namespace vostrel::testing {
namespace {

class LayoutTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    container = std::make_unique<QWidget>();
    container->resize(600, 600);
    container->show();  // a shown container reports each new size at once
    layout = std::make_unique<VBoxLayout>(Handle(container.get()));
    layout->Padding = 5;
    layout->ArrangeOrder = layout->OwnSort();
  }
  // Boxes go while the layout still lives, so each one leaves its list; the container they were
  // created in outlasts both.
  void TearDown() override {
    boxes.clear();
    layout.reset();
    container.reset();
    WidgetTest::TearDown();
  }
  // The returned reference survives later calls, because the vector holds pointers and its growth
  // does not move the boxes. It dangles once that box is popped.
  GroupBox& AddBox(std::int32_t top, std::int32_t height, std::int32_t share = 0) {
    auto box = std::make_unique<GroupBox>(Handle(container.get()));
    box->Left = 5;
    box->Top = top;
    box->Width = 420;
    box->Height = height;
    box->LayoutShare = share;
    box->CreateControl();
    // Attached last, since registration sorts by the top set above.
    box->AttachLayout(layout->Port());
    boxes.push_back(std::move(box));
    return *boxes.back();
  }
  std::vector<std::int32_t> Tops() const {
    std::vector<std::int32_t> tops;
    for (const LayoutItem& item : layout->Items()) tops.push_back(layout->ItemTop(item));
    return tops;
  }

  std::unique_ptr<QWidget> container;
  std::unique_ptr<VBoxLayout> layout;
  std::vector<std::unique_ptr<GroupBox>> boxes;
};

TEST_F(LayoutTest, BoxesAreSortedByTopAndStackedInsideThePadding) {
  // The main window's groups, registered as the schemas build them.
  AddBox(0, 71);
  AddBox(357, 88);
  AddBox(75, 96);
  AddBox(174, 183);
  EXPECT_EQ(Tops(), (std::vector<std::int32_t>{0, 75, 174, 357}));
  container->resize(431, 457);  // the container reports its size: arranged
  std::int32_t y = 5;
  // Indices count in order of registration: the box added second has top 357 and so comes last.
  // The expected y runs 5, 76, 172, 355, and the width is 431 - 2*5 = 421.
  for (const std::int32_t index : {0, 2, 3, 1}) {
    const QRect place = Widget(*boxes[static_cast<std::size_t>(index)])->geometry();
    EXPECT_EQ(place, QRect(5, y, 421, place.height())) << index;
    y += place.height();
  }
  EXPECT_EQ(y, 5 + 71 + 96 + 183 + 88);
}

TEST_F(LayoutTest, HiddenContainerIsArrangedBeforeItFirstAppears) {
  auto window = std::make_unique<QWidget>();
  window->resize(431, 457);
  VBoxLayout panels(Handle(window.get()));
  panels.Padding = 5;
  panels.ArrangeOrder = panels.OwnSort();
  GroupBox lower(Handle(window.get())), upper(Handle(window.get()));
  lower.Top = 75;
  lower.Height = 96;
  lower.CreateControl();
  lower.AttachLayout(panels.Port());
  upper.Height = 71;
  upper.CreateControl();
  upper.AttachLayout(panels.Port());
  struct FirstShow : QObject {
    QRect Seen;
    QWidget* Box = nullptr;
    bool eventFilter(QObject*, QEvent* event) override {
      // A filter runs before the window handles the event, so this catches the geometry at the
      // first Show; later ones are ignored.
      if (event->type() == QEvent::Show && Seen.isNull()) Seen = Box->geometry();
      return false;
    }
  } watch;
  watch.Box = Widget(lower);
  window->installEventFilter(&watch);
  window->show();
  EXPECT_EQ(watch.Seen, QRect(5, 76, 421, 96));
}

TEST_F(LayoutTest, EqualTopsKeepRegistrationOrder) {
  GroupBox& first = AddBox(10, 20);
  GroupBox& second = AddBox(10, 30);
  GroupBox& before = AddBox(5, 40);
  ASSERT_EQ(layout->Items().size(), 3u);
  EXPECT_EQ(layout->Items()[0].Object, before.Control());
  EXPECT_EQ(layout->Items()[1].Object, first.Control());
  EXPECT_EQ(layout->Items()[2].Object, second.Control());
}

TEST_F(LayoutTest, ShareTakesItsPercentOfTheFreeHeight) {
  AddBox(0, 90);
  GroupBox& shared = AddBox(100, 10, 50);
  // The shared box's own height of 10 is not taken off the free space.
  container->resize(300, 400);
  // round((400 - 2*5 - 90) / 100 * 50) = 150
  EXPECT_EQ(Widget(shared)->geometry(), QRect(5, 95, 290, 150));
}

// The share is taken exactly before rounding: on a half it goes to the even
// neighbour, wherever the binary fraction of free / 100 would land.
TEST_F(LayoutTest, ShareOnAHalfRoundsToEven) {
  const struct {
    // For example, 14 at 75 percent is 10.5 and gives 10, while 35 at 90 percent is 31.5 and gives
    // 32.
    std::int32_t Free, Share, Height;
  } cases[] = {{14, 75, 10}, {35, 90, 32}, {70, 45, 32}, {59, 50, 30}, {1, 50, 0}, {3, 50, 2}, {300, 50, 150}};
  AddBox(0, 10);
  GroupBox& shared = AddBox(100, 10, 0);
  for (const auto& c : cases) {
    boxes.back()->LayoutShare = c.Share;
    // Registered anew after each change, so that the layout takes the box in with its new share.
    layout->Remove(shared.Control());
    shared.AttachLayout(layout->Port());
    // The third argument is the height: two paddings and the fixed box use 20, which leaves
    // exactly Free.
    layout->Arrange(0, 0, 2 * 5 + 10 + c.Free, 300);
    EXPECT_EQ(Widget(shared)->height(), c.Height) << c.Free << " at " << c.Share << " percent";
  }
}

TEST_F(LayoutTest, PortOutlivesItsLayoutUntilTheLastHolderLetsGo) {
  AddBox(0, 10);
  AddBox(20, 10);
  // Kept as a raw pointer because the layout cannot be asked for it after the reset. Count covers
  // the attached boxes, not the layout itself.
  LayoutPort* port = layout->Port();
  EXPECT_EQ(port->Count, 2);
  boxes.pop_back();  // a living layout forgets the control
  EXPECT_EQ(port->Count, 1);
  EXPECT_EQ(layout->Items().size(), 1u);
  AddBox(40, 10);
  layout.reset();  // as the root schema does: the layout goes before the groups
  EXPECT_TRUE(port->Orphaned());
  EXPECT_EQ(port->Count, 2);
  boxes.pop_back();
  EXPECT_EQ(port->Count, 1);
  boxes.pop_back();  // the last release frees the port (the sanitizer build checks)
}

TEST_F(LayoutTest, ControlDestroyedFirstLeavesTheLayout) {
  AddBox(0, 10);
  AddBox(20, 10);
  // Only the widget dies here; its GroupBox stays in the list until teardown.
  delete Widget(*boxes[0]);
  ASSERT_EQ(layout->Items().size(), 1u);
  EXPECT_EQ(layout->Port()->Count, 1);
  container->resize(300, 300);  // arranges only what is left
  EXPECT_EQ(Widget(*boxes[1])->y(), 5);
}

TEST_F(LayoutTest, NestedLayoutIsSortedByItsTopAndArrangedInItsSlot) {
  auto inner = std::make_unique<VBoxLayout>(Handle(container.get()));
  inner->Padding = 2;
  inner->ArrangeOrder = inner->OwnSort();
  AddBox(0, 50);
  AddBox(300, 60);
  inner->AttachTo(layout->Port());
  GroupBox nested(Handle(container.get()));
  nested.Top = 100;
  nested.Height = 30;
  nested.CreateControl();
  nested.AttachLayout(inner->Port());  // the inner top is now 98: it moves between the boxes
  ASSERT_EQ(layout->Items().size(), 3u);
  EXPECT_EQ(layout->Items()[1].Object, inner.get());
  container->resize(200, 300);
  // Both paddings add up: x is 5 + 2, y is 5 + 50 + 2, width is 200 - 10 - 4. The inner layout
  // fills 30 + 2*2 = 34 of the outer one.
  EXPECT_EQ(Widget(nested)->geometry(), QRect(7, 57, 186, 30));
  EXPECT_EQ(Widget(*boxes[1])->y(), 5 + 50 + 34);
  // Left to scope, the nested box would go first; this makes the inner layout go while the box is
  // still attached.
  inner.reset();
}

}  // namespace
}  // namespace vostrel::testing
