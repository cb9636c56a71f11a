// Scroll views over fixed frames: drags through the event system, elastic return, inertia, clamping,
// normalized positions, scrollbars; and copies of live object trees.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ui/Selectable.h"
#include "tests/ui/scroll_fixture.h"

using namespace engine;

namespace {

class ScrollViewTest : public uitest::ScrollFixture {
 protected:
  // A vertical 300 x 300 view over a content 1000 tall.
  ScrollRect* Make(ScrollRect::MovementType type) {
    ScrollRect* sr = MakeScrollView({300, 300});
    sr->movementType = type;
    RectTransform::Of(content)->set_sizeDelta({300, 1000});
    sr->onValueChanged.AddListener([this](Vector2 v) { changes.push_back(v); });
    eng().Frame();
    return sr;
  }
  float y() { return RectTransform::Of(content)->anchoredPosition().y; }
  std::vector<Vector2> changes;
};

TEST_F(ScrollViewTest, ElasticPullPastTheStartResistsAndSpringsBack) {
  ScrollRect* sr = Make(ScrollRect::MovementType::Elastic);
  EXPECT_TRUE(changes.empty()) << "nothing moved yet";
  // Pull down by 200 (the first step reaches the threshold): 150 past the top edge, with resistance.
  DragOverFrames(center(), {0, -200}, 4, false);
  float pulled = y();
  EXPECT_LT(pulled, 0);
  EXPECT_GT(pulled, -150);  // rubber band: less than the pointer moved
  float expected = -(1 - 1 / (150 * 0.55f / 300 + 1)) * 300;
  EXPECT_NEAR(pulled, expected, 0.01f);
  es->PointerUp(center() + Vector2{0, -200});
  ASSERT_FALSE(changes.empty());
  // Springs back within a second (carrying the drag's motion a little further first), never
  // overshooting the edge.
  for (int i = 0; i < 90; ++i) {
    eng().Frame();
    EXPECT_LE(y(), 1e-3f);
  }
  EXPECT_NEAR(y(), 0, 1e-3f);
  EXPECT_FLOAT_EQ(sr->velocity().y, 0);
  EXPECT_NEAR(sr->verticalNormalizedPosition(), 1, 1e-5f);  // top
  size_t n = changes.size();
  eng().RunFrames(5);
  EXPECT_EQ(changes.size(), n) << "no change event while at rest";
}

TEST_F(ScrollViewTest, InertiaCarriesAFlingAndDecelerates) {
  ScrollRect* sr = Make(ScrollRect::MovementType::Elastic);
  RectTransform::Of(content)->set_sizeDelta({300, 20000});
  DragOverFrames(center(), {0, 240}, 4);  // 60 px a frame upwards, released while moving
  float released = y();
  float v0 = sr->velocity().y;
  EXPECT_GT(v0, 1000);
  eng().Frame();
  EXPECT_GT(y(), released);
  EXPECT_LT(sr->velocity().y, v0);
  // Velocity falls by decelerationRate per second.
  float v1 = sr->velocity().y;
  eng().RunFrames(60);
  EXPECT_NEAR(sr->velocity().y, v1 * 0.135f, v1 * 0.01f);
  eng().RunFrames(400);
  EXPECT_FLOAT_EQ(sr->velocity().y, 0);
  EXPECT_GT(y(), released + 500);
  EXPECT_LE(y(), 19700.0f);  // came to rest inside the bounds

  // Stop movement ends a fling at once.
  DragOverFrames(center(), {0, -240}, 4);
  ASSERT_NE(sr->velocity().y, 0);
  sr->StopMovement();
  float here = y();
  eng().Frame();
  EXPECT_FLOAT_EQ(y(), here);
}

TEST_F(ScrollViewTest, ClampedNeverPassesAnEdge) {
  ScrollRect* sr = Make(ScrollRect::MovementType::Clamped);
  sr->inertia = false;
  DragOverFrames(center(), {0, -200}, 4);
  EXPECT_FLOAT_EQ(y(), 0);
  DragOverFrames(center(), {0, 2000}, 4);
  EXPECT_FLOAT_EQ(y(), 700);
  EXPECT_FLOAT_EQ(sr->verticalNormalizedPosition(), 0);  // bottom
  es->Scroll(center(), {0, -3000});
  EXPECT_FLOAT_EQ(y(), 700);
}

TEST_F(ScrollViewTest, NormalizedPositionAndScrollbar) {
  ScrollRect* sr = Make(ScrollRect::MovementType::Elastic);
  GameObject* barGo = GameObject::Create("Bar", canvas);
  RectTransform::Of(barGo)->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {20, 300}, {200, 0});
  GameObject* handle = GameObject::Create("Handle", barGo);
  RectTransform::Of(handle)->Stretch();
  handle->AddComponent<Image>();
  auto* bar = barGo->AddComponent<Scrollbar>();
  bar->handleRect = RectTransform::Of(handle);
  bar->direction = Scrollbar::Direction::BottomToTop;
  sr->set_verticalScrollbar(bar);

  struct Case {
    float normalized, y;
  };
  for (Case c : {Case{1, 0}, Case{0, 700}, Case{0.5f, 350}}) {
    sr->set_verticalNormalizedPosition(c.normalized);
    EXPECT_FLOAT_EQ(y(), c.y);
    EXPECT_FLOAT_EQ(sr->verticalNormalizedPosition(), c.normalized);
  }
  eng().Frame();
  EXPECT_FLOAT_EQ(bar->size(), 0.3f);
  EXPECT_FLOAT_EQ(bar->value(), 0.5f);
  EXPECT_FLOAT_EQ(RectTransform::Of(handle)->anchorMin().y, 0.35f);
  EXPECT_FLOAT_EQ(RectTransform::Of(handle)->anchorMax().y, 0.65f);
  // Setting the bar moves the view.
  bar->set_value(1);
  EXPECT_FLOAT_EQ(y(), 0);
  // Dragging the handle to the bar's bottom scrolls to the end.
  Vector2 h = RectTransformUtility::ScreenCenter(RectTransform::Of(handle));
  es->Drag(h, h + Vector2{0, -400}, 4);
  EXPECT_FLOAT_EQ(bar->value(), 0);
  EXPECT_FLOAT_EQ(y(), 700);
}

TEST_F(ScrollViewTest, InstantiateCopiesATreeWithReferencesIntoTheCopy) {
  ScrollRect* sr = Make(ScrollRect::MovementType::Clamped);
  sr->elasticity = 0.25f;
  GameObject* label = GameObject::Create("Label", content);
  label->AddComponent<Text>()->set_text("hello");
  label->SetActive(false);
  int persistent = 0, runtime = 0;
  sr->onValueChanged.AddPersistentListener([&](Vector2) { ++persistent; });
  sr->onValueChanged.AddListener([&](Vector2) { ++runtime; });

  GameObject* copy = GameObject::Instantiate(scroll, canvas);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name(), "Scroll(Clone)");
  EXPECT_EQ(copy->parent(), canvas);
  auto* csr = copy->GetComponent<ScrollRect>();
  ASSERT_NE(csr, nullptr);
  EXPECT_EQ(csr->movementType, ScrollRect::MovementType::Clamped);
  EXPECT_FLOAT_EQ(csr->elasticity, 0.25f);
  GameObject* ccontent = copy->FindChild("Viewport/Content");
  ASSERT_NE(ccontent, nullptr);
  EXPECT_EQ(csr->content.get(), RectTransform::Of(ccontent)) << "points into the copy";
  EXPECT_NE(csr->content.get(), sr->content.get());
  EXPECT_FLOAT_EQ(RectTransform::Of(ccontent)->size().y, 1000);
  GameObject* clabel = ccontent->FindChild("Label");
  ASSERT_NE(clabel, nullptr);
  EXPECT_FALSE(clabel->activeSelf());
  EXPECT_EQ(clabel->GetComponent<Text>()->text(), "hello");
  // Only the persistent listener came along.
  csr->onValueChanged.Invoke({0, 0});
  EXPECT_EQ(persistent, 1);
  EXPECT_EQ(runtime, 0);
  // The copy scrolls on its own.
  csr->set_verticalNormalizedPosition(0);
  EXPECT_FLOAT_EQ(RectTransform::Of(ccontent)->anchoredPosition().y, 700);
  EXPECT_FLOAT_EQ(y(), 0);
}

}  // namespace
