// ScrollList: view counts, re-targeting while scrolling, count changes, margins and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/ui/scroll_fixture.h"
#include "ui/ScrollList.h"

using namespace engine;
using emberlyn::ScrollList;

namespace {

// Builds lists that show many items through a few reused views, then scrolls, resizes and rebuilds
// them. A view's object name is its item index, so Shown reads the visible range from the names of
// the active views, while rendered records the indexes given to the render callback. MakeList sets
// the counts first and the template last, because the template triggers the building of the views.
// Some tests call SetUp again to get a fresh scene. The last ones change or destroy the list from
// inside its own callbacks.
class ScrollListTest : public uitest::ScrollFixture {
 protected:
  // The scroll view has to exist first, because the list looks for its ScrollRect when it is
  // added. Building already renders the views, so tests that count later renders empty rendered
  // first.
  ScrollList* MakeList(Vector2 view, Vector2 item, int perLine, int count,
                       ScrollList::Arrangement arr = ScrollList::Arrangement::Vertical) {
    MakeScrollView(view, arr == ScrollList::Arrangement::Vertical);
    auto* list = scroll->AddComponent<ScrollList>();
    list->arrangement = arr;
    list->onItemRender = [this](int index, RectTransform* child) { rendered.push_back(index); };
    list->SetChildCount(count, false);
    list->SetMaxPerLine(perLine);
    list->SetItem(MakeTemplate(item));
    return list;
  }
  // Names of the active views, sorted by index.
  static std::vector<int> Shown(ScrollList* list) {
    std::vector<int> out;
    for (RectTransform* v : list->items())
      if (v->gameObject()->activeSelf()) out.push_back(std::stoi(v->gameObject()->name()));
    std::sort(out.begin(), out.end());
    return out;
  }
  // The end is left out: Range(2, 6) is 2, 3, 4, 5, and Range(0, 0) is empty.
  static std::vector<int> Range(int a, int b) {
    std::vector<int> v;
    for (int i = a; i < b; ++i) v.push_back(i);
    return v;
  }
  std::vector<int> rendered;
};

TEST_F(ScrollListTest, ViewsCoverWhatFitsPlusOneLine) {
  struct Case {
    const char* what;
    int count, perLine;
    int views;     // views created
    float height;  // content height
  };
  // The lines are those that fit plus one, 300 / 100 + 1 = 4, and the views are the smaller of
  // count and 4 * perLine. The height rounds lines up: 1000 items at 3 per line are 334 lines, so
  // 33400.
  const Case cases[] = {
      {"10 items in a 300 view of 100-pixel rows", 10, 1, 4, 1000},
      {"fewer items than fit", 2, 1, 2, 200},
      {"a grid: 4 lines of 3 are capped by the count", 10, 3, 10, 400},
      {"a long grid: 4 lines of 3", 1000, 3, 12, 33400},
      {"no items: the content is the margins minus one spacing", 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The test framework also calls SetUp before the body and TearDown after it, so each has to
    // bear two calls in a row.
    SetUp();
    ScrollList* list = MakeList({300, 300}, {100, 100}, c.perLine, c.count);
    EXPECT_EQ(list->totalCount(), 4);
    EXPECT_EQ(static_cast<int>(list->items().size()), c.views);
    EXPECT_EQ(Shown(list), Range(0, c.views));
    EXPECT_FLOAT_EQ(RectTransform::Of(content)->size().y, c.height);
    for (RectTransform* v : list->items()) {
      int i = std::stoi(v->gameObject()->name());
      Vector2 p = v->anchoredPosition();
      EXPECT_FLOAT_EQ(p.x, static_cast<float>(i % c.perLine) * 100);
      EXPECT_FLOAT_EQ(p.y, -static_cast<float>(i / c.perLine) * 100);
    }
    TearDown();
  }
}

TEST_F(ScrollListTest, NothingIsCreatedBeforeTheFirstRebuild) {
  MakeScrollView({300, 300});
  auto* list = scroll->AddComponent<ScrollList>();
  list->SetChildCount(10, false);
  EXPECT_EQ(list->ChildCount(), 10);
  EXPECT_TRUE(list->items().empty());
  EXPECT_EQ(list->MaxPerLine(), 1);  // 0 became 1 at initialisation
  list->onItemRender = [this](int i, RectTransform*) { rendered.push_back(i); };
  list->SetItem(MakeTemplate({100, 100}));
  EXPECT_EQ(list->items().size(), 4u);
  // Four children, not five: the template itself stays outside the content.
  EXPECT_EQ(content->childCount(), 4);
  for (RectTransform* v : list->items()) EXPECT_EQ(v->gameObject()->parent(), content);
  // Clones carry the template's children.
  EXPECT_NE(list->items()[0]->gameObject()->FindChild("Label"), nullptr);
  EXPECT_NE(list->items()[0]->gameObject()->GetComponentInChildren<Text>(true), nullptr);
}

TEST_F(ScrollListTest, DraggingRetargetsOnlyTheViewsThatLeftTheRange) {
  ScrollList* list = MakeList({300, 300}, {100, 100}, 1, 100);
  eng().Frame();  // start: the rebuild renders the first four again
  rendered.clear();
  std::set<int> ids;
  for (RectTransform* v : list->items()) ids.insert(v->GetInstanceID());

  // Less than a line: nothing is rendered.
  auto* sr = scroll->GetComponent<ScrollRect>();
  sr->inertia = false;
  // Six moves of 10, the first used up by the threshold, put the content at 50, short of the first
  // boundary at 100. With inertia off it stays there.
  DragOverFrames(center(), {0, 60}, 6);
  EXPECT_EQ(list->scrollLineIndex(), 0);
  EXPECT_TRUE(rendered.empty());

  // Past two line boundaries: only the two new indexes are rendered, by the views of lines 0 and 1.
  // (the first step of a drag only reaches the drag threshold: the content follows from there)
  DragOverFrames(center(), {0, 240}, 6);
  float y = RectTransform::Of(content)->anchoredPosition().y;
  ASSERT_GT(y, 200);
  ASSERT_LT(y, 300);
  EXPECT_EQ(list->scrollLineIndex(), 2);
  EXPECT_EQ(rendered, (std::vector<int>{4, 5}));
  EXPECT_EQ(Shown(list), Range(2, 6));
  std::set<int> after;
  for (RectTransform* v : list->items()) after.insert(v->GetInstanceID());
  EXPECT_EQ(ids, after) << "views are re-used, never made anew";
  for (RectTransform* v : list->items()) {
    int i = std::stoi(v->gameObject()->name());
    EXPECT_FLOAT_EQ(v->localPosition().y, -100.0f * static_cast<float>(i));
  }
}

TEST_F(ScrollListTest, ShrinkingTheCountMidScrollLeavesNoDuplicatesOrLeaks) {
  ScrollList* list = MakeList({300, 300}, {100, 100}, 2, 200);
  eng().Frame();
  auto* sr = scroll->GetComponent<ScrollRect>();
  // A fling: released while moving, inertia carries the content on.
  DragOverFrames(center(), {0, 900}, 6);
  eng().RunFrames(3);
  ASSERT_GT(sr->velocity().y, 0);
  // Taken before the count drops, to show that shrinking neither creates nor destroys objects:
  // spare views are just switched off.
  const size_t objects = eng().objectCount();
  const size_t views = list->items().size();

  list->SetChildCount(7, false);  // while the content is still gliding
  eng().RunFrames(120);
  EXPECT_EQ(eng().objectCount(), objects);
  EXPECT_EQ(list->items().size(), views);
  std::vector<int> shown = Shown(list);
  EXPECT_EQ(std::set<int>(shown.begin(), shown.end()).size(), shown.size()) << "an index shown twice";
  for (int i : shown) EXPECT_LT(i, 7);
  // The content came back to its end: the last line of the 4 lines sits at the bottom.
  float h = RectTransform::Of(content)->size().y;
  EXPECT_FLOAT_EQ(h, 400);
  EXPECT_NEAR(RectTransform::Of(content)->anchoredPosition().y, h - 300, 1.0f);
  EXPECT_EQ(shown, Range(2, 7));

  // Raising the count again re-uses the views and creates none beyond maxPerLine * totalCount.
  list->SetChildCount(500, false);
  EXPECT_EQ(list->items().size(), 8u);
}

TEST_F(ScrollListTest, SetChildCountRendersEveryViewInRangeAgain) {
  ScrollList* list = MakeList({300, 300}, {100, 100}, 1, 10);
  rendered.clear();
  // Setting the same count is not skipped: the views in range render again, so callers can use it
  // to refresh changed data.
  list->SetChildCount(10, false);
  EXPECT_EQ(rendered, Range(0, 4));
  rendered.clear();
  list->SetChildCount(2, false);
  EXPECT_EQ(rendered, Range(0, 2));
  EXPECT_EQ(Shown(list), Range(0, 2));
  rendered.clear();
  // Both indexes are out of range, -1 below and 2 just past the last of two items, so the count
  // stays and nothing renders.
  list->AddChild(-1);
  list->RemoveChild(2);
  EXPECT_EQ(list->ChildCount(), 2);
  EXPECT_TRUE(rendered.empty());
  list->RemoveChild(0);
  EXPECT_EQ(list->ChildCount(), 1);
  list->SetChildCount(-5, false);
  EXPECT_EQ(list->ChildCount(), 0);
  EXPECT_TRUE(Shown(list).empty());
}

TEST_F(ScrollListTest, FirstLineCountsFromTheLeadingMargin) {
  MakeScrollView({300, 300});
  auto* list = scroll->AddComponent<ScrollList>();
  list->marginTop = 150;
  list->rowSpace = 10;
  list->SetChildCount(50, false);
  list->SetItem(MakeTemplate({100, 100}));
  auto* c = RectTransform::Of(content);
  struct Case {
    float y;
    int line;
  };
  // Rows start at 150 and repeat every 110.
  const Case cases[] = {{-40, 0}, {0, 0}, {150, 0}, {259, 0}, {260, 1}, {370, 2}, {150 + 110 * 20 + 5, 20}};
  for (const Case& k : cases) {
    // No frame runs, so this checks the calculation alone: (259 - 150) / 110 rounds down to 0 and
    // (260 - 150) / 110 is 1. Positions before the margin give 0, never a negative line.
    c->set_anchoredPosition({0, k.y});
    EXPECT_EQ(list->GetCurLineIndex(), k.line) << "y " << k.y;
  }
  // Horizontal: scrolled to the left, with the left margin.
  SetUp();
  MakeScrollView({300, 300}, false);
  list = scroll->AddComponent<ScrollList>();
  list->arrangement = ScrollList::Arrangement::Horizontal;
  list->marginLeft = 20;
  list->SetChildCount(50, false);
  list->SetItem(MakeTemplate({100, 100}));
  c = RectTransform::Of(content);
  c->set_anchoredPosition({-119, 0});
  EXPECT_EQ(list->GetCurLineIndex(), 0);
  c->set_anchoredPosition({-121, 0});
  EXPECT_EQ(list->GetCurLineIndex(), 1);
  c->set_anchoredPosition({30, 0});
  EXPECT_EQ(list->GetCurLineIndex(), 0);
}

TEST_F(ScrollListTest, AlignmentAndMarginsPlaceTheFirstItem) {
  struct Case {
    ScrollList::HorizontalAlign align;
    float x;
  };
  // Two 80-wide columns with 10 between them in a 300 view.
  const Case cases[] = {{ScrollList::HorizontalAlign::Left, 5},
                        {ScrollList::HorizontalAlign::Middle, 65},
                        {ScrollList::HorizontalAlign::Right, 300 - 7 - 170}};
  // The columns and their gap are 170 wide. Middle gives (300 - 170) / 2 = 65 and ignores the
  // margins; Right gives 123 after its margin of 7.
  for (const Case& k : cases) {
    SetUp();
    MakeScrollView({300, 300});
    auto* list = scroll->AddComponent<ScrollList>();
    list->marginLeft = 5;
    list->marginRight = 7;
    list->marginTop = 3;
    list->columuSpace = 10;
    list->horizontalAlign = k.align;
    list->SetChildCount(3, false);
    list->SetMaxPerLine(2);
    list->SetItem(MakeTemplate({80, 50}));
    EXPECT_FLOAT_EQ(list->startPos().x, k.x);
    EXPECT_FLOAT_EQ(list->startPos().y, -3);
    EXPECT_FLOAT_EQ(list->items()[1]->anchoredPosition().x, k.x + 90);
    EXPECT_FLOAT_EQ(list->items()[2]->anchoredPosition().y, -3 - 50);
    TearDown();
  }
}

TEST_F(ScrollListTest, BackBottomAndBackTop) {
  ScrollList* list = MakeList({300, 300}, {100, 100}, 1, 20);
  rendered.clear();
  list->BackBottom();
  EXPECT_FLOAT_EQ(RectTransform::Of(content)->localPosition().y, 2000 - 300);
  EXPECT_EQ(Shown(list), Range(17, 20));
  EXPECT_EQ(list->scrollLineIndex(), 17);
  list->BackTop();
  EXPECT_FLOAT_EQ(RectTransform::Of(content)->localPosition().y, 0);
  EXPECT_EQ(Shown(list), Range(0, 4));

  // A list shorter than its view: the start line is negative, no view changes.
  SetUp();
  list = MakeList({300, 300}, {100, 100}, 1, 2);
  rendered.clear();
  // The start line works out as 2 + 1 - 4 = -1.
  list->BackBottom();
  EXPECT_TRUE(rendered.empty());
  EXPECT_EQ(Shown(list), Range(0, 2));
}

TEST_F(ScrollListTest, RebuildKeepsOnlyItsOwnRunTimeListener) {
  ScrollList* list = MakeList({300, 300}, {100, 100}, 1, 20);
  auto* sr = scroll->GetComponent<ScrollRect>();
  int script = 0, persistent = 0;
  sr->onValueChanged.AddListener([&](Vector2) { ++script; });
  sr->onValueChanged.AddPersistentListener([&](Vector2) { ++persistent; });
  list->ReBuild();
  // A rebuild drops listeners added at run time, the script's among them, and adds the list's own.
  // With the persistent one that makes 2.
  EXPECT_EQ(sr->onValueChanged.listenerCount(), 2);
  sr->onValueChanged.Invoke({0, 0});
  EXPECT_EQ(script, 0);
  EXPECT_EQ(persistent, 1);
}

TEST_F(ScrollListTest, MissingScrollViewOrContentFailsCleanly) {
  GameObject* bare = GameObject::Create("Bare", canvas);
  auto* list = bare->AddComponent<ScrollList>();
  EXPECT_FALSE(list->inited());
  EXPECT_TRUE(Logged("Error: ScrollList Bare needs a ScrollRect"));
  // Without a ScrollRect the list stays uninitialised, and these calls have to return without
  // building views.
  list->SetItem(MakeTemplate({100, 100}));
  list->SetChildCount(5, false);
  list->BackBottom();
  list->RefreshViewItem();
  eng().Frame();
  EXPECT_TRUE(list->items().empty());

  auto* sr = MakeScrollView({300, 300}, true, "NoContent");
  sr->content = nullptr;
  auto* list2 = scroll->AddComponent<ScrollList>();
  EXPECT_FALSE(list2->inited());
  EXPECT_TRUE(Logged("Log: ScrollRect NoContent Has No Content, Please Check And Retry."));
  list2->SetItem(MakeTemplate({100, 100}));
  EXPECT_TRUE(list2->items().empty());
}

TEST_F(ScrollListTest, TemplateWithoutSizeDividesByNothing) {
  ScrollList* list = MakeList({300, 300}, {0, 0}, 0, 10);
  EXPECT_EQ(list->MaxPerLine(), 1);
  // The zero item size would be the divisor for the lines that fit and for the current line, so
  // both come out as 0 instead.
  EXPECT_EQ(list->totalCount(), 0);
  EXPECT_TRUE(list->items().empty());
  EXPECT_EQ(list->GetCurLineIndex(), 0);
  EXPECT_TRUE(Logged("the item template has no size"));
}

TEST_F(ScrollListTest, ARenderCallbackMayDestroyTheList) {
  ScrollList* list = MakeList({300, 300}, {100, 100}, 1, 10);
  Handle<ScrollList> h(list);
  // This destroys the list in the middle of its own walk, so the walk may not use the list's
  // members once the callback returns.
  list->onItemRender = [&](int, RectTransform*) { Object::DestroyImmediate(scroll); };
  list->RefreshViewItem();
  EXPECT_FALSE(h);
}

// Callbacks that change the count while the list walks its views: the walk stops, runs again with
// the new count, and every view ends up showing one index in range, rendered after the change.
TEST_F(ScrollListTest, CountChangesFromCallbacksWaitForThePassToEnd) {
  struct Case {
    const char* what;
    int start;  // count before
    int to;     // count the first render sets
    std::vector<int> shown;
  };
  const Case cases[] = {
      {"growing past the views there are", 2, 10, Range(0, 4)},
      {"shrinking below the index being rendered", 10, 1, Range(0, 1)},
      {"to nothing", 10, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ScrollList* list = MakeList({300, 300}, {100, 100}, 1, c.start);
    bool changed = false;
    int seen = -1;
    std::vector<int> after;
    list->onItemRender = [&](int index, RectTransform* view) {
      ASSERT_TRUE(view != nullptr);
      EXPECT_LT(index, list->ChildCount()) << "an index past the count was rendered";
      if (changed) after.push_back(index);
      // The flag is set before the count changes, so renders caused by the change are recorded in
      // after and do not change the count again.
      if (!changed) {
        changed = true;
        list->SetChildCount(c.to, false);
        seen = list->ChildCount();
      }
    };
    list->RefreshViewItem();
    EXPECT_EQ(seen, c.to) << "the callback reads its own change";
    EXPECT_EQ(list->ChildCount(), c.to);
    EXPECT_EQ(Shown(list), c.shown);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, c.shown) << "each shown index is rendered once after the change";
    std::set<std::string> names;
    // Switched-off views count too: a leftover name shared with an active view would make the set
    // smaller than the list.
    for (RectTransform* v : list->items()) names.insert(v->gameObject()->name());
    EXPECT_EQ(names.size(), list->items().size()) << "two views named alike";
    EXPECT_EQ(content->childCount(), static_cast<int>(list->items().size()));
    TearDown();
  }
}

TEST_F(ScrollListTest, ACountChangeFromTheCreateCallbackAddsEachViewOnce) {
  MakeScrollView({300, 300});
  auto* list = scroll->AddComponent<ScrollList>();
  list->SetChildCount(1, false);
  list->SetMaxPerLine(1);
  int created = 0;
  // Each creation adds an item, so the count runs from 1 up to 5, while the views stop at four,
  // the lines that fit plus one.
  list->OnItemCreate = [&](RectTransform*) {
    ++created;
    list->AddChild(0);  // the scripts add one more item for each view made
  };
  list->SetItem(MakeTemplate({100, 100}));
  EXPECT_EQ(list->items().size(), 4u);
  EXPECT_EQ(created, 4);
  EXPECT_EQ(content->childCount(), 4);
  std::set<std::string> names;
  for (RectTransform* v : list->items()) names.insert(v->gameObject()->name());
  EXPECT_EQ(names, (std::set<std::string>{"0", "1", "2", "3"}));
  EXPECT_EQ(Shown(list), Range(0, 4));
}

TEST_F(ScrollListTest, ACallbackThatChangesTheCountOnEveryRenderIsCutShort) {
  ScrollList* list = MakeList({300, 300}, {100, 100}, 1, 10);
  int calls = 0;
  list->onItemRender = [&](int, RectTransform*) {
    ++calls;
    list->AddChild(0);
  };
  list->RefreshViewItem();
  // Each render changes the count and so ends its pass after one call. The first pass plus
  // kMaxRestarts further ones is the upper bound.
  EXPECT_LE(calls, ScrollList::kMaxRestarts + 1);
  EXPECT_TRUE(Logged("its callbacks changed the list on every pass"));
  // Later calls work as before.
  list->onItemRender = [this](int index, RectTransform*) { rendered.push_back(index); };
  rendered.clear();
  // The walk that was cut short must leave no state behind that holds back later passes.
  list->SetChildCount(3, false);
  EXPECT_EQ(rendered, Range(0, 3));
  EXPECT_EQ(Shown(list), Range(0, 3));
}

TEST_F(ScrollListTest, RebuildsAndScrollsFromARenderCallbackRunAfterIt) {
  ScrollList* list = MakeList({300, 300}, {100, 100}, 1, 100);
  bool once = false;
  list->onItemRender = [&](int index, RectTransform*) {
    rendered.push_back(index);
    // Without the flag, renders that follow the rebuild would ask for yet another one.
    if (!once) {
      once = true;
      list->SetMaxPerLine(2);  // a rebuild
      list->BackBottom();
    }
  };
  rendered.clear();
  list->RefreshViewItem();
  EXPECT_EQ(list->MaxPerLine(), 2);
  // 50 lines of 2 at the bottom: lines 46..49 of a 4-line view.
  EXPECT_EQ(list->scrollLineIndex(), 50 + 1 - 4);
  EXPECT_EQ(Shown(list), Range(94, 100));
  std::set<std::string> names;
  for (RectTransform* v : list->items()) names.insert(v->gameObject()->name());
  EXPECT_EQ(names.size(), list->items().size());
}

}  // namespace
