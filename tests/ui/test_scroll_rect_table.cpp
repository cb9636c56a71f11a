// ScrollRectTable: pooled views over fixed frames, measured sizes, elastic ends, re-centring,
// scrollbar, jumps to an index, and the drag handlers' life on the scroll view's listener.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "tests/ui/scroll_fixture.h"
#include "ui/ScrollRectTable.h"
#include "ui/UGUIEventListener.h"

using namespace engine;
using emberlyn::ScrollRectTable;
using emberlyn::ScrollRectTableBase;
using emberlyn::UGUIEventListener;

namespace {

class TableTest : public uitest::ScrollFixture {
 protected:
  using Table = ScrollRectTable<int>;
  // A vertical 300 x 300 view; items 300 x 100 unless onRender changes their height.
  Table* MakeTable(int count, int unit = 1, Vector2 item = {300, 100}) {
    MakeScrollView({300, 300});
    GameObject* tpl = MakeTemplate(item);
    auto* t = content->AddComponent<Table>();
    t->m_Item = tpl;
    t->m_Unit = unit;
    t->onRender = [this](int i, RectTransform* v, const int*) {
      ++renders[i];
      if (heights) v->set_sizeDelta({v->sizeDelta().x, heights(i)});
    };
    t->onRelease = [this](int i, RectTransform*, const int*) { ++releases[i]; };
    t->SetData(count);
    eng().Frame();
    return t;
  }
  // Top edge of item i in the viewport's frame (0 = the view's top, negative downwards).
  static float TopInView(Table* t, int i) {
    RectTransform* v = t->ViewOf(i);
    if (!v) return NAN;
    return v->localPosition().y + v->size().y / 2 + t->gameObject()->localPosition.y;
  }
  // Every rendered view is live, shows one index and sits inside or next to the view.
  void ExpectConsistent(Table* t) {
    std::set<RectTransform*> views;
    for (int i : t->RenderedIndexes()) {
      RectTransform* v = t->ViewOf(i);
      ASSERT_NE(v, nullptr);
      EXPECT_TRUE(views.insert(v).second) << "a view shows two indexes";
      EXPECT_TRUE(v->gameObject()->activeSelf());
      float top = TopInView(t, i);
      EXPECT_GT(top, -300 - 1) << i;
      EXPECT_LT(top - v->size().y, 1) << i;
    }
  }
  std::map<int, int> renders, releases;
  std::function<float(int)> heights;
};

TEST_F(TableTest, EmptyDataShowsNothingAndAFullScrollbar) {
  Table* t = MakeTable(0);
  GameObject* barGo = GameObject::Create("Bar", canvas);
  auto* bar = barGo->AddComponent<Scrollbar>();
  t->set_scrollbar(bar);
  EXPECT_EQ(t->maxIndex(), -1);
  EXPECT_EQ(t->index(), 0);
  EXPECT_EQ(t->renderedCount(), 0);
  EXPECT_FLOAT_EQ(bar->size(), 1);
  EXPECT_FLOAT_EQ(bar->value(), 1);
}

TEST_F(TableTest, OnlyTheViewsInSightAreRenderedAndTheFirstSitsAtTheTop) {
  Table* t = MakeTable(100);
  EXPECT_EQ(t->RenderedIndexes(), (std::vector<int>{0, 1, 2}));
  EXPECT_NEAR(TopInView(t, 0), 0, 0.01f);
  EXPECT_NEAR(TopInView(t, 2), -200, 0.01f);
  EXPECT_FLOAT_EQ(RectTransform::Of(content)->size().y, 300 * 21);
  EXPECT_TRUE(t->atFront());
  EXPECT_FALSE(t->atBack());
  EXPECT_FLOAT_EQ(t->startIndex(), 0);
  ExpectConsistent(t);
}

TEST_F(TableTest, DraggingRecyclesViewsThroughThePool) {
  Table* t = MakeTable(100);
  auto* sr = scroll->GetComponent<ScrollRect>();
  sr->inertia = false;
  // Up by 450 (the first of six steps only reaches the drag threshold): 375 scrolled.
  DragOverFrames(center(), {0, 450}, 6);
  eng().RunFrames(2);
  EXPECT_NEAR(TopInView(t, 3), -300 + 375, 0.5f);
  EXPECT_EQ(t->RenderedIndexes(), (std::vector<int>{3, 4, 5, 6}));
  for (int i : {0, 1, 2}) EXPECT_EQ(releases[i], renders[i]) << "released as often as rendered: " << i;
  EXPECT_LE(t->renderedCount() + t->pooledCount(), 5) << "views are re-used, not made anew";
  ExpectConsistent(t);
  // Once idle, parked views are deactivated.
  EXPECT_EQ(t->aliveCount(), 0);
  int inactive = 0;
  for (GameObject* g : content->children())
    if (!g->activeSelf()) ++inactive;
  EXPECT_EQ(inactive, t->pooledCount());
}

TEST_F(TableTest, ItemsOfUnequalHeightFollowOneAnother) {
  heights = [](int i) { return 60.0f + static_cast<float>(i % 3) * 30; };
  MakeScrollView({300, 300});
  GameObject* tpl = MakeTemplate({300, 100});
  auto* t = content->AddComponent<Table>();
  t->m_Item = tpl;
  t->m_Spacing = {0, 10};
  t->onRender = [this](int i, RectTransform* v, const int*) { v->set_sizeDelta({300, heights(i)}); };
  t->SetData(50);
  eng().Frame();
  float top = 0;
  // 70 + 100 + 130 fill the view exactly: the fourth is not needed.
  EXPECT_EQ(t->RenderedIndexes(), (std::vector<int>{0, 1, 2}));
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(t->ViewOf(i), nullptr) << i;
    EXPECT_NEAR(TopInView(t, i), top - 5, 0.01f) << i;  // half the spacing above each item
    top -= heights(i) + 10;
  }
}

TEST_F(TableTest, FarScrollsRecentreTheContentWithoutAVisibleJump) {
  Table* t = MakeTable(10000);
  t->SetIndex(5000.5f);
  eng().Frame();
  EXPECT_FALSE(t->atFront());
  float y = t->gameObject()->localPosition.y;
  EXPECT_GE(y, 5 * 300 - 1);
  EXPECT_LE(y, 15 * 300 + 1);
  // Half of item 5000 is above the focus (the view's top).
  EXPECT_NEAR(TopInView(t, 5000), 50, 0.5f);
  ExpectConsistent(t);
  // A fling through thousands of items keeps the content inside the band.
  auto* sr = scroll->GetComponent<ScrollRect>();
  for (int k = 0; k < 10; ++k) {
    DragOverFrames(center(), {0, 280}, 4);
    eng().RunFrames(30);
    float cy = t->gameObject()->localPosition.y;
    EXPECT_GE(cy, 5 * 300 - 350);
    EXPECT_LE(cy, 15 * 300 + 350);
    ExpectConsistent(t);
    EXPECT_LE(t->renderedCount(), 5);
  }
  EXPECT_GT(t->startIndex(), 5010);
  (void)sr;
}

TEST_F(TableTest, PullingPastTheFrontIsHeldAtTheElasticMarginWithItsCallbacks) {
  Table* t = MakeTable(100);
  int front = 0, endFront = 0, back = 0;
  t->onDragFront = [&] { ++front; };
  t->onEndDragFront = [&] { ++endFront; };
  t->onDragBack = [&] { ++back; };
  DragOverFrames(center(), {0, -400}, 8, false);
  // Pulled down: the list's front stays within 0.2 view heights below the view's front.
  EXPECT_GE(TopInView(t, 0), -0.2f * 300 - 0.5f);
  EXPECT_LT(TopInView(t, 0), -30);
  EXPECT_EQ(front, 1) << "once for the whole drag";
  es->PointerUp(center() + Vector2{0, -400});
  eng().Frame();
  EXPECT_EQ(endFront, 1);
  EXPECT_EQ(back, 0);
  eng().RunFrames(90);
  EXPECT_NEAR(TopInView(t, 0), 0, 0.5f) << "springs back";
  EXPECT_EQ(front, 1);
  EXPECT_EQ(endFront, 1);
}

TEST_F(TableTest, AShortListFitsAndCanBePinned) {
  Table* t = MakeTable(2);
  EXPECT_TRUE(t->fitted());
  EXPECT_TRUE(t->atFront());
  EXPECT_TRUE(t->atBack());
  t->m_Fixed = true;
  DragOverFrames(center(), {0, 100}, 4, false);
  EXPECT_NEAR(TopInView(t, 0), 0, 0.5f) << "pinned while the whole list is in view";
  es->PointerUp(center() + Vector2{0, 100});
  eng().RunFrames(30);
  EXPECT_NEAR(TopInView(t, 0), 0, 0.5f);
}

TEST_F(TableTest, ScrollbarShowsAndSetsTheFractionOfTheItems) {
  Table* t = MakeTable(103);
  GameObject* barGo = GameObject::Create("Bar", canvas);
  auto* bar = barGo->AddComponent<Scrollbar>();
  bar->direction = Scrollbar::Direction::BottomToTop;
  t->set_scrollbar(bar);
  float total = 102 + 1 - 0.001f;
  EXPECT_NEAR(bar->size(), 3 / total, 1e-3f);
  EXPECT_NEAR(bar->value(), 1, 1e-3f);  // at the top
  bar->set_value(0.5f);
  eng().Frame();
  EXPECT_NEAR(t->startIndex(), (total - 3) * 0.5f, 0.6f);
  EXPECT_NEAR(t->scrollbarValue(), 0.5f, 0.01f);
  bar->set_value(0);
  eng().Frame();
  EXPECT_TRUE(t->ViewOf(102) != nullptr);
  EXPECT_NEAR(TopInView(t, 102) - 100, -300, 0.5f) << "the last item ends at the view's bottom";
}

TEST_F(TableTest, GridLinesStartFromTheChosenCorner) {
  MakeScrollView({300, 300});
  GameObject* tpl = MakeTemplate({100, 100});
  auto* t = content->AddComponent<Table>();
  t->m_Item = tpl;
  t->m_Unit = 3;
  t->m_Corner = ScrollRectTableBase::Corner::RightTop;
  t->SetData(10);
  eng().Frame();
  // Item 0 at the top right, items of a line going left.
  auto viewX = [&](int i) { return t->ViewOf(i)->localPosition().x + t->gameObject()->localPosition.x; };
  EXPECT_NEAR(viewX(0), 250, 0.01f);
  EXPECT_NEAR(viewX(1), 150, 0.01f);
  EXPECT_NEAR(viewX(2), 50, 0.01f);
  EXPECT_NEAR(TopInView(t, 3), -100, 0.01f);
  EXPECT_EQ(t->maxIndex(), 9);
}

TEST_F(TableTest, DragHandlersComeOffTheListenerWhenDisabledOrDestroyed) {
  Table* t = MakeTable(100);
  auto* listener = scroll->GetComponent<UGUIEventListener>();
  ASSERT_NE(listener, nullptr);
  EXPECT_FALSE(listener->onDragBegin.empty());
  t->set_enabled(false);
  EXPECT_TRUE(listener->onDragBegin.empty());
  EXPECT_TRUE(listener->onDragEnd.empty());
  t->set_enabled(true);
  EXPECT_FALSE(listener->onDrag.empty());
  Object::DestroyImmediate(t);
  EXPECT_TRUE(listener->onDragBegin.empty());
  // A drag on the scroll view afterwards reaches no dead table.
  DragOverFrames(center(), {0, 200}, 4);
}

// The owner replaces the data from inside a callback of the table: the running pass ends, the new
// data is taken after it, and no view is left for an item the data no longer has.
TEST_F(TableTest, DataReplacedFromACallbackIsTakenAfterThePass) {
  struct Case {
    const char* what;
    bool fromRelease;
    int to;
  };
  const Case cases[] = {
      {"shrunk while rendering", false, 2},
      {"emptied while rendering", false, 0},
      {"grown while rendering", false, 500},
      {"shrunk while releasing", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    renders.clear();
    releases.clear();
    Table* t = MakeTable(100);
    bool done = false;
    t->onRender = [&](int i, RectTransform*, const int*) {
      ++renders[i];
      EXPECT_LT(i, t->data().Count()) << "an item past the data was rendered";
      if (!c.fromRelease && !done && i == 4) {
        done = true;
        t->SetData(c.to);
        EXPECT_EQ(t->data().Count(), 100) << "the data changes once the pass is over";
      }
    };
    t->onRelease = [&](int i, RectTransform*, const int*) {
      ++releases[i];
      if (c.fromRelease && !done) {
        done = true;
        t->SetData(c.to);
      }
    };
    t->SetIndex(4);  // renders 4.. with the views of 0.. released
    eng().RunFrames(2);
    EXPECT_TRUE(done);
    EXPECT_EQ(t->data().Count(), c.to);
    for (int i : t->RenderedIndexes()) EXPECT_LT(i, c.to) << "a view for an item that is gone";
    // The table stays at the item it showed, or the last one there is.
    if (c.to > 0) {
      EXPECT_NE(t->ViewOf(std::min(4, c.to - 1)), nullptr);
    }
    EXPECT_LE(t->renderedCount(), std::min(c.to, 4));
    ExpectConsistent(t);
    // Every view is either rendered or in the pool, never both.
    std::set<RectTransform*> rendered;
    for (int i : t->RenderedIndexes()) rendered.insert(t->ViewOf(i));
    int parked = 0;
    for (GameObject* g : content->children())
      if (!rendered.count(RectTransform::Of(g))) ++parked;
    EXPECT_EQ(parked, t->pooledCount());
    TearDown();
  }
}

TEST_F(TableTest, ItemsWithoutSizeAreLaidOutWithoutWalkingTheData) {
  int calls = 0;
  MakeScrollView({300, 300});
  GameObject* tpl = MakeTemplate({300, 0});
  auto* t = content->AddComponent<Table>();
  t->m_Item = tpl;
  t->onRender = [&](int, RectTransform*, const int*) { ++calls; };
  t->SetData(1000000);
  eng().Frame();
  // One unit per line at least: a 300-unit view holds a few hundred such lines.
  EXPECT_GT(calls, 0);
  EXPECT_LE(calls, 2000);
  EXPECT_LE(t->renderedCount(), 400);
  EXPECT_TRUE(t->ViewOf(0) != nullptr);
  calls = 0;
  t->SetData(999999);
  eng().Frame();
  EXPECT_LE(calls, 2000);
}

}  // namespace
