// ScrollPage (page positions, snapping, buttons) and ScrollRectNavigation (centring an item).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/tween/Tween.h"
#include "tests/ui/scroll_fixture.h"
#include "ui/ScrollPage.h"

using namespace engine;
using emberlyn::ScrollPage;
using emberlyn::ScrollRectNavigation;

namespace {

// Fixture for a pager over three views' width of content. Page changes are collected in pages in
// the order they are reported.
class ScrollPageTest : public uitest::ScrollFixture {
 protected:
  // A horizontal view 300 wide over a content three views wide.
  ScrollPage* MakePager(int total, int perPage) {
    // Inertia is off so that only a drag or the pager's own glide moves the content.
    auto* sr = MakeScrollView({300, 300}, false);
    sr->inertia = false;
    // 900 pixels in a 300 view leave 600 to scroll, so with three pages the normalised positions
    // 0, 0.5 and 1 stand for offsets 0, 300 and 600.
    RectTransform::Of(content)->set_sizeDelta({900, 300});
    auto* p = scroll->AddComponent<ScrollPage>();
    p->set_PerPageItemCount(perPage);
    p->set_TotalItemCnt(total);
    // Attached after the counts are set, so pages holds only what the test itself causes.
    p->OnPageChange = [this](int i) { pages.push_back(i); };
    return p;
  }
  float pos() { return scroll->GetComponent<ScrollRect>()->horizontalNormalizedPosition(); }
  std::vector<int> pages;
};

TEST_F(ScrollPageTest, PagePositions) {
  struct Case {
    int total, perPage;
    std::vector<float> positions;
    int last;
  };
  const Case cases[] = {
      {9, 3, {0, 0.5f, 1}, 2},
      {10, 3, {0, 0.5f, 1}, 2},
      {2, 3, {0}, 0},
      {0, 3, {0}, 0},
      {12, 3, {0, 1.0f / 3, 2.0f / 3, 1}, 3},
  };
  for (const Case& c : cases) {
    SetUp();
    ScrollPage* p = MakePager(c.total, c.perPage);
    EXPECT_EQ(p->pagePositions(), c.positions) << c.total << "/" << c.perPage;
    EXPECT_EQ(p->TotalIndex(), c.last);
    TearDown();
  }
  // Per page 0: only position 0 and the last page index stays what it was.
  SetUp();
  ScrollPage* p = MakePager(9, 3);
  p->set_PerPageItemCount(0);
  EXPECT_EQ(p->pagePositions(), std::vector<float>{0});
  EXPECT_EQ(p->TotalIndex(), 2);
  p->MoveToIndex(2);  // past the only position: the view stays at it
  EXPECT_EQ(p->targetPos(), 0);
}

// The centre callback follows the nearest page during the drag, while the page callback fires
// once, on release. At 165 / 600 = 0.275 the view is just past 0.25, the midpoint between pages 0
// and 1, so it snaps to page 1.
TEST_F(ScrollPageTest, DragEndSnapsToTheNearestPageAndGlidesWithoutOvershoot) {
  ScrollPage* p = MakePager(9, 3);
  std::vector<int> centres;
  int began = 0, ended = 0;
  p->OnCenterChange = [&](int i) { centres.push_back(i); };
  p->OnBeginDragEvent = [&] { ++began; };
  p->OnEndDragEvent = [&] { ++ended; };
  eng().Frame();
  // Drag left by 220 in four steps (the first only reaches the drag threshold): 165 of 600.
  DragOverFrames(center(), {-220, 0}, 4, false);
  // The drag was started without a release, so the state in mid-drag can be checked before
  // PointerUp below ends it.
  EXPECT_TRUE(p->isDragging());
  EXPECT_NEAR(pos(), 165.0f / 600, 0.001f);
  ASSERT_FALSE(centres.empty());
  EXPECT_EQ(centres.front(), 0);
  EXPECT_EQ(centres.back(), 1);
  es->PointerUp(center() + Vector2{-220, 0});
  EXPECT_EQ(pages, std::vector<int>{1});
  EXPECT_EQ(began, 1);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(p->CurIndex(), 1);
  // Each frame is compared with the one before: the position may only grow and must not pass 0.5,
  // which rules out both a step back and an overshoot.
  float last = pos();
  for (int i = 0; i < 120; ++i) {
    eng().Frame();
    EXPECT_GE(pos(), last - 1e-6f);
    EXPECT_LE(pos(), 0.5f + 1e-5f);
    last = pos();
  }
  EXPECT_NEAR(pos(), 0.5f, 0.001f);
}

// 0.25 is equally far from positions 0 and 0.5, and the tie goes to the lower page. The handlers
// are called directly, so no drag threshold shifts the position.
TEST_F(ScrollPageTest, HalfwayGoesToTheLowerPage) {
  ScrollPage* p = MakePager(9, 3);
  scroll->GetComponent<ScrollRect>()->set_horizontalNormalizedPosition(0.25f);
  ASSERT_FLOAT_EQ(pos(), 0.25f);
  PointerEventData e;
  p->OnBeginDrag(e);
  p->OnEndDrag(e);
  EXPECT_EQ(pages, std::vector<int>{0});
  EXPECT_EQ(p->targetPos(), 0);
}

// Targets are held between the first and last page, but a press on the last page still reports it,
// hence the second 2.
TEST_F(ScrollPageTest, ButtonsStayInRangeAndResetJumps) {
  ScrollPage* p = MakePager(9, 3);
  p->BtnRightGo();
  p->BtnRightGo();
  p->BtnRightGo();  // already on the last page
  EXPECT_EQ(pages, (std::vector<int>{1, 2, 2}));
  eng().RunFrames(200);
  EXPECT_NEAR(pos(), 1.0f, 0.001f);
  p->BtnLeftGo();
  EXPECT_EQ(p->targetPos(), 0.5f);
  p->MoveToIndex(-4);
  EXPECT_EQ(pages.back(), 0);
  // Only a few frames, so the glide to page 0 is still under way and the jump made by ResetPage
  // can be told from it.
  eng().RunFrames(3);
  ASSERT_GT(pos(), 0.01f);
  p->ResetPage();
  EXPECT_EQ(pages.back(), 0);
  EXPECT_FLOAT_EQ(pos(), 0);  // at once, no glide
}

TEST_F(ScrollPageTest, CountsOutsideTheirRangeAreRefused) {
  struct Case {
    int total, perPage;
  };
  // The smallest int over -1 per page once divided by zero's neighbour; a count of two billion
  // would keep two billion page positions.
  const Case cases[] = {{-2147483647 - 1, -1}, {2000000000, 1}, {-1, 3}, {9, -1}, {ScrollPage::kMaxItemCount + 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.total) + " / " + std::to_string(c.perPage));
    SetUp();
    ScrollPage* p = MakePager(9, 3);
    EXPECT_THROW(
        {
          p->set_PerPageItemCount(c.perPage);
          p->set_TotalItemCnt(c.total);
        },
        std::out_of_range);
    EXPECT_EQ(p->TotalItemCnt(), 9) << "a refused count is not kept";
    EXPECT_LE(p->pagePositions().size(), 9u);
    TearDown();
  }
  SetUp();
  ScrollPage* p = MakePager(ScrollPage::kMaxItemCount, 1);
  EXPECT_EQ(p->TotalIndex(), ScrollPage::kMaxItemCount - 1);
  EXPECT_EQ(p->pagePositions().size(), static_cast<size_t>(ScrollPage::kMaxItemCount));
}

// A page callback that changes the counts: the pages are made again when the call is over, and
// the page in use is one of them.
TEST_F(ScrollPageTest, CountsChangedFromAPageCallbackTakeEffectAfterIt) {
  ScrollPage* p = MakePager(30, 3);  // pages 0..9
  std::vector<size_t> seen;
  p->OnPageChange = [&](int page) {
    pages.push_back(page);
    p->set_TotalItemCnt(9);  // pages 0..2
    seen.push_back(p->pagePositions().size());
  };
  p->MoveToIndex(8);
  EXPECT_EQ(pages, std::vector<int>{8});
  EXPECT_EQ(seen, std::vector<size_t>{10}) << "the pages change once the call is over";
  EXPECT_EQ(p->pagePositions(), (std::vector<float>{0, 0.5f, 1}));
  EXPECT_EQ(p->CurIndex(), 2);
  EXPECT_EQ(p->targetPos(), 1.0f);
  // The same from the drag end.
  p->set_TotalItemCnt(30);
  p->OnPageChange = [&](int) { p->set_PerPageItemCount(10); };  // pages 0..2 of 10
  engine::PointerEventData e;
  scroll->GetComponent<ScrollRect>()->set_horizontalNormalizedPosition(0.8f);
  p->OnBeginDrag(e);
  p->OnEndDrag(e);
  EXPECT_EQ(p->TotalIndex(), 2);
  EXPECT_LE(p->CurIndex(), 2);
  EXPECT_EQ(p->targetPos(), p->pagePositions()[static_cast<size_t>(p->CurIndex())]);
}

// With no scroll view the buttons and the reset must do nothing, so the index stays 0 although
// three pages were configured.
TEST_F(ScrollPageTest, WithoutAScrollViewNothingGlides) {
  GameObject* bare = GameObject::Create("Bare", canvas);
  auto* p = bare->AddComponent<ScrollPage>();
  EXPECT_TRUE(Logged("ScrollPage Bare needs a ScrollRect"));
  p->set_PerPageItemCount(3);
  p->set_TotalItemCnt(9);
  p->BtnRightGo();
  p->ResetPage();
  eng().RunFrames(3);
  EXPECT_EQ(p->CurIndex(), 0);
}

class NavigationTest : public uitest::ScrollFixture {
 protected:
  // A vertical view 300 x 300 over a content 1000 tall with an item 100 tall whose top is 500 down.
  void SetUp() override {
    // The base set-up comes first, since the scroll view and its content are built in the scene it
    // prepares.
    ScrollFixture::SetUp();
    auto* sr = MakeScrollView({300, 300});
    sr->inertia = false;
    RectTransform::Of(content)->set_sizeDelta({300, 1000});
    item = GameObject::Create("Item", content);
    // Anchor and pivot are both the top left corner, so y -500 puts the item's top edge 500 below
    // the top of the content.
    RectTransform::Of(item)->Set({0, 1}, {0, 1}, {0, 1}, {300, 100}, {0, -500});
    nav = scroll->AddComponent<ScrollRectNavigation>();
    eng().Frame();
  }
  // The vertical position runs from 1 at the top to 0 at the bottom, so scrolling down lowers it.
  float vpos() { return scroll->GetComponent<ScrollRect>()->verticalNormalizedPosition(); }
  GameObject* item = nullptr;
  ScrollRectNavigation* nav = nullptr;
};

TEST_F(NavigationTest, FocusCentresTheItemAndLogsBothPoints) {
  logs.clear();
  nav->FocusOnItem(RectTransform::Of(item));
  // Centre at 550 from the top; the view's centre at 150: 400 of the 700 hidden pixels scrolled.
  EXPECT_NEAR(vpos(), 1 - 400.0f / 700, 1e-4f);
  EXPECT_NEAR(RectTransform::Of(content)->anchoredPosition().y, 400, 0.01f);
  // The item's point is given relative to the view's centre: 550 down against 150 down is -400,
  // the distance the content then moves.
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0], "Log: Item Anchor Pos In Scroll: (0.0, -400.0, 0.0)");
  EXPECT_EQ(logs[1], "Log: Target Anchor Pos In Scroll: (0.0, 0.0, 0.0)");
  // Nothing to scroll across: the horizontal position stays.
  EXPECT_FLOAT_EQ(scroll->GetComponent<ScrollRect>()->horizontalNormalizedPosition(), 0);
}

// Starting a scroll stops the one in progress without completing it, so the content does not jump
// to the first item. The second item's centre is 950 down and would need an offset of 800, but
// only 700 can be scrolled, so the view ends at 0.
TEST_F(NavigationTest, ASecondScrollReplacesTheFirstFromWhereItStopped) {
  nav->ScrollToItem(RectTransform::Of(item), 1.0f);
  // Kept in a local because nav->moveTween() returns the new tween after the second call.
  auto first = nav->moveTween();
  ASSERT_TRUE(first);
  eng().RunFrames(20);
  float mid = vpos();
  EXPECT_LT(mid, 1.0f);
  EXPECT_GT(mid, 1 - 400.0f / 700);
  GameObject* other = GameObject::Create("Other", content);
  RectTransform::Of(other)->Set({0, 1}, {0, 1}, {0, 1}, {300, 100}, {0, -900});
  nav->ScrollToItem(RectTransform::Of(other), 0.5f);
  EXPECT_FALSE(first->IsActive());
  EXPECT_FALSE(first->IsComplete());
  EXPECT_FLOAT_EQ(vpos(), mid);  // the new tween starts where the first stopped
  eng().RunFrames(31);
  // Once the tween has finished, the component no longer holds it.
  EXPECT_FALSE(nav->moveTween());
  EXPECT_NEAR(vpos(), 0, 1e-4f);  // the end of the content
}

// Each call logs one error and returns before a tween is made, which gives exactly two entries
// after the clear.
TEST_F(NavigationTest, MissingScrollViewFailsCleanly) {
  GameObject* bare = GameObject::Create("Bare", canvas);
  auto* n = bare->AddComponent<ScrollRectNavigation>();
  logs.clear();
  n->ScrollToItem(RectTransform::Of(item), 1);
  n->FocusOnItem(RectTransform::Of(item));
  EXPECT_FALSE(n->moveTween());
  EXPECT_EQ(logs.size(), 2u);
  EXPECT_TRUE(Logged("Error: ScrollRectNavigation"));
}

}  // namespace
