// Canvas UI basics: layout rectangles, hit tests, event routing, selectables and built-in layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/ExecuteEvents.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UILayouts.h"

using namespace engine;

namespace {

// Checks the canvas UI from rectangle math up to whole pointer gestures, on a fixed 1000 x 600
// screen. Most tests build a root canvas and place boxes around its centre, so a box at (x, y)
// lies on screen around (500 + x, 300 + y). Pointer input enters through the EventSystem, which
// finds the topmost graphic and then a handler on it or further up the tree. Handlers answer with
// counters or with strings in one shared log, so the order of events can be compared as a whole.
// The engine is reset before and after each test, so no test may rely on the objects of another.
class CanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Reset();
    // The screen coordinates written into the tests depend on this size: its centre is (500, 300).
    Screen::width = 1000;
    Screen::height = 600;
  }
  void TearDown() override { Engine::Reset(); }

  // A root canvas covering the screen; its world frame is the screen's, centred on the origin.
  GameObject* MakeCanvas(int sortingOrder = 0) {
    GameObject* c = GameObject::Create("Canvas");
    RectTransform::Of(c)->Stretch();
    c->AddComponent<Canvas>()->sortingOrder = sortingOrder;
    return c;
  }
  GameObject* Box(GameObject* parent, const char* name, Vector2 size, Vector2 pos) {
    GameObject* g = GameObject::Create(name, parent);
    // Anchors and pivot all sit in the middle, so pos is the offset from the parent's centre to
    // the box's centre.
    RectTransform::Of(g)->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, size, pos);
    // The image is what a raycast hits; a box without a graphic would let the pointer through.
    g->AddComponent<Image>();
    return g;
  }
};

// Uses EXPECT, so one wrong rectangle reports all of its differing fields. In table tests the
// SCOPED_TRACE of the caller tells which row failed.
void ExpectRect(Rect r, float x, float y, float w, float h) {
  EXPECT_FLOAT_EQ(r.x, x);
  EXPECT_FLOAT_EQ(r.y, y);
  EXPECT_FLOAT_EQ(r.width, w);
  EXPECT_FLOAT_EQ(r.height, h);
}

TEST_F(CanvasTest, RectangleFromAnchorsPivotSizeAndPosition) {
  GameObject* parent = GameObject::Create("Parent");
  auto* prt = RectTransform::Of(parent);
  prt->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {400, 300}, {0, 0});
  ExpectRect(prt->rect(), -200, -150, 400, 300);

  // The size is the anchor span times the parent's size plus sizeDelta; rect is measured from the
  // child's own pivot, local from the parent's pivot. For "partial anchors" the width is 0.5 * 400
  // + 10 = 210 and the height 0.5 * 300 = 150. Its pivot is the lower left corner, so rect starts
  // at (0, 0) and local is the lower anchor, (-200 + 100, -150).
  struct Case {
    const char* what;
    Vector2 aMin, aMax, pivot, sizeDelta, anchored;
    Rect rect;
    Vector2 local;
  } cases[] = {
      {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {10, 20}, {-50, -25, 100, 50}, {10, 20}},
      {"bottom-left anchor, pivot 0", {0, 0}, {0, 0}, {0, 0}, {100, 50}, {5, 5}, {0, 0, 100, 50}, {-195, -145}},
      {"stretched", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {-200, -150, 400, 300}, {0, 0}},
      {"stretched with inset", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-40, -20}, {0, 0}, {-180, -140, 360, 280}, {0, 0}},
      {"top stretch, pivot top", {0, 1}, {1, 1}, {0.5f, 1}, {0, 60}, {0, 0}, {-200, -60, 400, 60}, {0, 150}},
      {"right anchor, pivot 1", {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {80, 80}, {-10, 0}, {-80, -40, 80, 80}, {190, 0}},
      {"partial anchors", {0.25f, 0}, {0.75f, 0.5f}, {0, 0}, {10, 0}, {0, 0}, {0, 0, 210, 150}, {-100, -150}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject* child = GameObject::Create("Child", parent);
    auto* rt = RectTransform::Of(child);
    rt->Set(c.aMin, c.aMax, c.pivot, c.sizeDelta, c.anchored);
    ExpectRect(rt->rect(), c.rect.x, c.rect.y, c.rect.width, c.rect.height);
    EXPECT_FLOAT_EQ(rt->localPosition().x, c.local.x);
    EXPECT_FLOAT_EQ(rt->localPosition().y, c.local.y);
    EXPECT_FLOAT_EQ(child->localPosition.x, c.local.x);  // the object's placement follows
    // Removed at once, so each row starts with a parent that has no children.
    Object::DestroyImmediate(child);
  }
}

TEST_F(CanvasTest, LocalPositionWritesMoveAnchoredPositionAndParentResizeMovesChildren) {
  GameObject* parent = GameObject::Create("Parent");
  RectTransform::Of(parent)->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {400, 300}, {0, 0});
  GameObject* child = GameObject::Create("Child", parent);
  auto* rt = RectTransform::Of(child);
  // Both anchors are the parent's top right corner, which is (200, 150) from its centre, so x
  // becomes 200 - 10 = 190.
  rt->Set({1, 1}, {1, 1}, {0.5f, 0.5f}, {20, 20}, {-10, -10});
  EXPECT_FLOAT_EQ(rt->localPosition().x, 190);

  // The anchor stays where it is and the anchored position absorbs the move: (100, 50) - (200,
  // 150) = (-100, -100).
  rt->set_localPosition({100, 50, 0});
  EXPECT_FLOAT_EQ(rt->anchoredPosition().x, -100);
  EXPECT_FLOAT_EQ(rt->anchoredPosition().y, -100);
  // The rect transform must notice this write although none of its setters ran: 0 - 200 = -200.
  child->localPosition = {0, 0, 0};  // written on the object directly, as layout code does
  EXPECT_FLOAT_EQ(rt->anchoredPosition().x, -200);

  rt->set_anchoredPosition({-10, -10});
  // The parent's right edge moves from 200 to 300, so the child lands at 300 - 10 = 290 without
  // being touched.
  RectTransform::Of(parent)->set_sizeDelta({600, 300});
  EXPECT_FLOAT_EQ(rt->localPosition().x, 290);  // kept its offset from the moved anchor

  // With both anchors on one point the span is zero, so the whole 55 has to come from sizeDelta.
  rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 55);
  EXPECT_FLOAT_EQ(rt->rect().width, 55);
}

TEST_F(CanvasTest, ScreenPointsMapToLocalPointsAndWorldCorners) {
  GameObject* canvas = MakeCanvas();
  ExpectRect(RectTransform::Of(canvas)->rect(), -500, -300, 1000, 600);
  GameObject* box = Box(canvas, "Box", {100, 40}, {200, 100});
  // The scale doubles the box about its centre but leaves rect() alone, so world units and local
  // units differ by a factor of 2 from here on.
  box->localScale = {2, 2, 1};
  auto* rt = RectTransform::Of(box);
  Vector3 c[4];
  // Corner 0 is the lower left and corner 2 the upper right.
  rt->GetWorldCorners(c);
  EXPECT_FLOAT_EQ(c[0].x, 100);  // 200 - 50 * 2
  EXPECT_FLOAT_EQ(c[0].y, 60);
  EXPECT_FLOAT_EQ(c[2].x, 300);
  EXPECT_FLOAT_EQ(c[2].y, 140);
  // Screen (0,0) is the bottom left; the centre of the screen is world (0,0).
  Vector2 centre = RectTransformUtility::ScreenCenter(rt);
  EXPECT_FLOAT_EQ(centre.x, 700);
  EXPECT_FLOAT_EQ(centre.y, 400);
  Vector2 local;
  // The point is (40, 10) from the box's centre on screen; dividing by the scale of 2 gives (20,
  // 5).
  ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, {740, 410}, &local));
  EXPECT_FLOAT_EQ(local.x, 20);
  EXPECT_FLOAT_EQ(local.y, 5);
  Vector3 world;
  ASSERT_TRUE(RectTransformUtility::ScreenPointToWorldPointInRectangle(rt, {740, 410}, &world));
  // World points are not divided by the box's scale: 740 - 500 = 240.
  EXPECT_FLOAT_EQ(world.x, 240);
  // On screen the scaled box covers x 600 to 800 and y 360 to 440, so this point is just inside
  // the corner and the next one just left of the edge.
  EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(rt, {601, 361}));
  EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(rt, {599, 400}));
}

// Records every event it receives, by kind.
class Recorder : public Component,
                 public IPointerEnterHandler,
                 public IPointerExitHandler,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler,
                 public IInitializePotentialDragHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler,
                 public IDropHandler,
                 public IScrollHandler,
                 public ISelectHandler,
                 public IDeselectHandler,
                 public IUpdateSelectedHandler,
                 public ISubmitHandler {
 public:
  // Borrowed from the test, which owns the vector. Several recorders may share one log, which
  // makes the order between objects visible; with null, events are dropped.
  std::vector<std::string>* log = nullptr;
  void Add(const std::string& what) {
    if (log) log->push_back(gameObject()->name() + ":" + what);
  }
  void OnPointerEnter(PointerEventData&) override { Add("enter"); }
  void OnPointerExit(PointerEventData&) override { Add("exit"); }
  void OnPointerDown(PointerEventData&) override { Add("down"); }
  void OnPointerUp(PointerEventData&) override { Add("up"); }
  void OnPointerClick(PointerEventData&) override { Add("click"); }
  void OnInitializePotentialDrag(PointerEventData&) override { Add("init"); }
  void OnBeginDrag(PointerEventData&) override { Add("begin"); }
  void OnDrag(PointerEventData&) override { Add("drag"); }
  void OnEndDrag(PointerEventData&) override { Add("end"); }
  void OnDrop(PointerEventData&) override { Add("drop"); }
  // The amount is cut to a whole number to keep the log text simple: a delta of 3 is logged as
  // "scroll3".
  void OnScroll(PointerEventData& e) override { Add("scroll" + std::to_string(static_cast<int>(e.scrollDelta.y))); }
  void OnSelect(BaseEventData&) override { Add("select"); }
  void OnDeselect(BaseEventData&) override { Add("deselect"); }
  void OnUpdateSelected(BaseEventData&) override { Add("updsel"); }
  void OnSubmit(BaseEventData&) override { Add("submit"); }
};

// Only clicks, to show that each kind finds its own receiver upward.
class ClickOnly : public Component, public IPointerClickHandler {
 public:
  int clicks = 0;
  void OnPointerClick(PointerEventData&) override { ++clicks; }
};

TEST_F(CanvasTest, TopMostRaycastTargetGetsTheEvent) {
  GameObject* canvas = MakeCanvas();
  GameObject* below = Box(canvas, "Below", {200, 200}, {0, 0});
  GameObject* above = Box(canvas, "Above", {100, 100}, {0, 0});  // later sibling: drawn on top
  auto* cb = below->AddComponent<ClickOnly>();
  auto* ca = above->AddComponent<ClickOnly>();
  auto* es = EventSystem::GetOrCreate();
  // Both boxes are centred here, so only the drawing order decides which one is hit.
  Vector2 centre{500, 300};

  es->Click(centre);
  EXPECT_EQ(ca->clicks, 1);
  EXPECT_EQ(cb->clicks, 0);

  // The box stays visible and keeps its click handler; only its image stops taking part in
  // raycasts.
  above->GetComponent<Image>()->raycastTarget = false;  // clicks pass through
  es->Click(centre);
  EXPECT_EQ(cb->clicks, 1);

  above->GetComponent<Image>()->raycastTarget = true;
  above->SetActive(false);
  es->Click(centre);
  EXPECT_EQ(cb->clicks, 2);
  above->SetActive(true);

  // Above covers x 450 to 550 and Below 400 to 600, so 580 can only hit Below.
  es->Click({500 + 80, 300});  // outside Above, inside Below
  EXPECT_EQ(cb->clicks, 3);
  EXPECT_EQ(ca->clicks, 1);

  // A canvas with a higher sorting order lies over the first one.
  GameObject* top = MakeCanvas(5);
  auto* ct = Box(top, "Top", {50, 50}, {0, 0})->AddComponent<ClickOnly>();
  es->Click(centre);
  EXPECT_EQ(ct->clicks, 1);
  EXPECT_EQ(ca->clicks, 1);
  // Covered graphics are listed too: Top, Above and Below. The canvases have no graphic of their
  // own and add nothing.
  EXPECT_EQ(es->RaycastAll(centre).size(), 3u);
  EXPECT_EQ(es->RaycastTop(centre)->name(), "Top");
}

TEST_F(CanvasTest, ReceiverIsFoundUpwardPerEventKind) {
  GameObject* canvas = MakeCanvas();
  GameObject* button = Box(canvas, "Button", {200, 80}, {0, 0});
  // The label covers the button fully, so the button can only get this click through the search up
  // the tree.
  auto* click = button->AddComponent<ClickOnly>();
  GameObject* label = Box(button, "Label", {200, 80}, {0, 0});  // on top, but handles nothing
  std::vector<std::string> log;
  label->AddComponent<Recorder>()->log = &log;
  // The recorder implements the click interface as well; were it enabled, the search would stop at
  // the label and the button would stay at 0.
  label->GetComponent<Recorder>()->set_enabled(false);  // a disabled handler does not count
  EventSystem::GetOrCreate()->Click({500, 300});
  EXPECT_EQ(click->clicks, 1);
  // The log also stays free of enter, down and up, so the disabled state counts for those kinds
  // too.
  EXPECT_TRUE(log.empty());
}

// Accepts only screen points at x 500 or more. It is used on a box covering x 400 to 600, so half
// of the box's rectangle no longer takes hits.
class RejectLeftHalf : public Component, public ICanvasRaycastFilter {
 public:
  bool IsRaycastLocationValid(Vector2 p) override { return p.x >= 500; }
};

TEST_F(CanvasTest, RaycastFiltersRefineHits) {
  GameObject* canvas = MakeCanvas();
  GameObject* box = Box(canvas, "Box", {200, 200}, {0, 0});
  box->AddComponent<RejectLeftHalf>();
  auto* es = EventSystem::GetOrCreate();
  // The point is inside the rectangle but refused by the filter, and no other graphic lies there,
  // so the result is null.
  EXPECT_EQ(es->RaycastTop({450, 300}), nullptr);
  EXPECT_EQ(es->RaycastTop({550, 300}), box);
}

TEST_F(CanvasTest, GestureOrder) {
  GameObject* canvas = MakeCanvas();
  // On screen A covers x 200 to 400 and B 600 to 800, with a gap between them that a drag can
  // cross.
  GameObject* a = Box(canvas, "A", {200, 200}, {-200, 0});
  GameObject* b = Box(canvas, "B", {200, 200}, {200, 0});
  std::vector<std::string> log;
  a->AddComponent<Recorder>()->log = &log;
  b->AddComponent<Recorder>()->log = &log;
  auto* es = EventSystem::GetOrCreate();
  Vector2 pa{300, 300}, pb{700, 300};

  // The first contact logs an enter before the press. The pointer then stays over A, so the next
  // gesture starts without one.
  es->Click(pa);
  EXPECT_EQ(log, (std::vector<std::string>{"A:enter", "A:down", "A:init", "A:up", "A:click"}));

  log.clear();
  es->PointerDown(pa);
  // This move adds nothing to the log; the begin and the first drag both come from the next one,
  // 30 pixels from the press.
  es->PointerMove(pa + Vector2{5, 0});  // under the drag threshold
  es->PointerMove(pa + Vector2{30, 0});
  es->PointerUp(pa + Vector2{30, 0});
  // The same object takes press and drag, so the click stays eligible (listeners suppress it).
  EXPECT_EQ(log,
            (std::vector<std::string>{"A:down", "A:init", "A:begin", "A:drag", "A:up", "A:click", "A:drop", "A:end"}));

  log.clear();
  // Two steps put the moves at x 500, in the gap, and x 700, over B. Up and end go to A, which
  // took the press, while the drop goes to B under the pointer. The release is not over A, so no
  // click follows.
  es->Drag(pa, pb, 2);
  // The midpoint lies between the boxes: hover changes are handled before the drag of each move.
  EXPECT_EQ(log, (std::vector<std::string>{"A:down", "A:init", "A:exit", "A:begin", "A:drag", "B:enter", "A:drag",
                                           "A:up", "B:drop", "A:end"}));

  log.clear();
  // The drag above ended over B, so B is already hovered and logs no enter.
  es->PointerDown(pb);
  es->PointerUp(pa);  // released elsewhere without dragging: no click; hover follows the release
  EXPECT_EQ(log, (std::vector<std::string>{"B:down", "B:init", "B:up", "B:exit", "A:enter"}));

  log.clear();
  // The pointer was last over A, so scrolling at B first moves the hover and only then delivers
  // the scroll.
  es->Scroll(pb, {0, 3});
  EXPECT_EQ(log, (std::vector<std::string>{"A:exit", "B:enter", "B:scroll3"}));
}

TEST_F(CanvasTest, SelectionSubmitAndUpdateSelected) {
  GameObject* canvas = MakeCanvas();
  GameObject* a = Box(canvas, "A", {100, 100}, {0, 0});
  GameObject* b = Box(canvas, "B", {100, 100}, {300, 0});
  std::vector<std::string> log;
  a->AddComponent<Recorder>()->log = &log;
  b->AddComponent<Recorder>()->log = &log;
  auto* es = EventSystem::GetOrCreate();
  es->SetSelectedGameObject(a);
  // Each frame sends one update to the selected object, hence two "updsel" entries.
  Engine::Get().RunFrames(2);
  es->Submit();
  // The old object is told before the new one, so two objects never both believe they are
  // selected.
  es->SetSelectedGameObject(b);
  EXPECT_EQ(log, (std::vector<std::string>{"A:select", "A:updsel", "A:updsel", "A:submit", "A:deselect", "B:select"}));
  EXPECT_EQ(es->currentSelectedGameObject(), b);
}

TEST_F(CanvasTest, ButtonAndSlider) {
  GameObject* canvas = MakeCanvas();
  GameObject* go = Box(canvas, "Button", {100, 100}, {0, 0});
  auto* button = go->AddComponent<Button>();
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });
  auto* es = EventSystem::GetOrCreate();
  es->ClickObject(go);
  EXPECT_EQ(clicks, 1);
  // Clicking a button also selects it, which is why the Submit below reaches it without a separate
  // selection.
  EXPECT_EQ(es->currentSelectedGameObject(), go);
  es->Submit();
  EXPECT_EQ(clicks, 2);
  // Blocks the handler, not the event: the click is still sent, but onClick stays silent.
  button->interactable = false;
  es->ClickObject(go);
  EXPECT_EQ(clicks, 2);

  auto* slider = GameObject::Create("Slider")->AddComponent<Slider>();
  std::vector<float> seen;
  slider->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
  slider->set_value(0.25f);
  // The upper limit is still 1 here, so listeners get 1, not the 2 that was asked for.
  slider->set_value(2);  // clamped
  slider->set_value(1);  // unchanged: no notification
  // Sets up the rounding below without adding an entry to seen.
  slider->SetValueWithoutNotify(0.5f);
  // Raising the limit leaves the value at 0.5, so nothing is reported.
  slider->set_maxValue(10);
  slider->set_wholeNumbers(true);  // 0.5 rounds to 1
  slider->set_value(3.4f);
  // The entries come from 0.25, the clamped 2, the rounding of 0.5 to 1, and 3.4 rounded to 3.
  EXPECT_EQ(seen, (std::vector<float>{0.25f, 1, 1, 3}));
  EXPECT_FLOAT_EQ(slider->normalizedValue(), 0.3f);
}

TEST_F(CanvasTest, EventTriggerEntries) {
  GameObject* canvas = MakeCanvas();
  GameObject* go = Box(canvas, "T", {100, 100}, {0, 0});
  auto* trigger = go->AddComponent<EventTrigger>();
  int downs = 0, clicks = 0;
  trigger->triggers.push_back({EventTriggerType::PointerDown, {}});
  // The listener is added to the entry already stored in the vector, not to a temporary that would
  // be copied from.
  trigger->triggers.back().callback.AddListener([&](BaseEventData&) { ++downs; });
  trigger->triggers.push_back({EventTriggerType::PointerClick, {}});
  trigger->triggers.back().callback.AddListener([&](BaseEventData&) { ++clicks; });
  // One click sends both a press and a click; each entry hears only its own type, so both counters
  // end at 1.
  EventSystem::GetOrCreate()->Click({500, 300});
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(clicks, 1);
}

TEST_F(CanvasTest, BuiltInLayouts) {
  EXPECT_EQ(UILayouts::Instantiate("NoSuchView"), nullptr);
  GameObject* view = UILayouts::Instantiate("AppStartView");
  ASSERT_NE(view, nullptr);
  EXPECT_NE(view->GetComponent<Canvas>(), nullptr);
  // Asserted, because the next line dereferences the result.
  ASSERT_NE(view->FindChild("ExtractProgress"), nullptr);
  EXPECT_NE(view->FindChild("ExtractProgress")->GetComponent<Slider>(), nullptr);
  EXPECT_NE(view->FindChild("Text")->GetComponent<Text>(), nullptr);
  EXPECT_NE(view->FindChild("UpdateProgress")->GetComponent<Text>(), nullptr);
  GameObject* tip = view->FindChild("TipView");
  ASSERT_NE(tip, nullptr);
  for (const char* n : {"ConfirmBtn", "CancelBtn"}) EXPECT_NE(tip->FindChild(n)->GetComponent<Button>(), nullptr);
  EXPECT_NE(tip->FindChild("TipText")->GetComponent<Text>(), nullptr);

  // The confirm button is what a click on its centre reaches.
  auto* es = EventSystem::GetOrCreate();
  GameObject* confirm = tip->FindChild("ConfirmBtn");
  // The topmost graphic at that point need not be the button itself, so the click handler is
  // looked up from the hit object, as for a real click.
  EXPECT_EQ(ExecuteEvents::GetEventHandler<IPointerClickHandler>(
                es->RaycastTop(RectTransformUtility::ScreenCenter(RectTransform::Of(confirm)))),
            confirm);

  GameObject* init = UILayouts::Instantiate("GameInitView");
  ASSERT_NE(init, nullptr);
  EXPECT_EQ(init->name(), "GameInitView");
  // A registered builder gets the parent given to Instantiate and must attach its object there
  // itself.
  UILayouts::Register("Custom", [](GameObject* parent) { return GameObject::Create("Custom", parent); });
  EXPECT_EQ(UILayouts::Instantiate("Custom", view)->parent(), view);
}

}  // namespace
