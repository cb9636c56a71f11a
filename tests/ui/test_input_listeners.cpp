// Click, event and long-tap listeners driven through the canvas event system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "ui/UGUIClickListener.h"
#include "ui/UGUIEventListener.h"
#include "ui/UGUILongTapListener.h"

using namespace engine;
using emberlyn::UGUIClickListener;
using emberlyn::UGUIEventListener;
using emberlyn::UGUILongTapListener;

namespace {

// Puts a 200 by 200 image in the middle of a 1000 by 600 canvas, adds listener components to it
// and sends input through the event system. Callbacks append to log_ or count in a local, and
// comparing log_ checks the order of events as well as their kinds. Long taps count down in fixed
// steps, one per frame run, so tests advance them with Frames() while the pointer is down.
// TearDown resets the engine while log_ still exists, since the callbacks keep a pointer to the
// fixture.
class ListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Reset();
    Screen::width = 1000;
    Screen::height = 600;
    Time::SetFixedDeltaTime(0.125f);  // exact in binary: 0.5 s is four steps
    canvas_ = GameObject::Create("Canvas");
    RectTransform::Of(canvas_)->Stretch();
    canvas_->AddComponent<Canvas>();
    item_ = GameObject::Create("Item", canvas_);
    RectTransform::Of(item_)->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 200}, {0, 0});
    item_->AddComponent<Image>();
    es_ = EventSystem::GetOrCreate();
  }
  void TearDown() override { Engine::Reset(); }

  // Enter and exit are not logged here, so these logs start at "down" although the pointer has
  // entered the item. The long-tap entry holds the x of the press, not of the pointer's current
  // place.
  UGUIEventListener* Listen() {
    auto* l = UGUIEventListener::Get(item_);
    l->onClick.Add([this](GameObject* go) { log_.push_back("click:" + go->name()); });
    l->onDown.Add([this](GameObject*, const PointerEventData&) { log_.push_back("down"); });
    l->onUp.Add([this](GameObject*, const PointerEventData&) { log_.push_back("up"); });
    l->onLongTap.Add([this](GameObject*, const PointerEventData& e) {
      log_.push_back("longtap@" + std::to_string(static_cast<int>(e.pressPosition.x)));
    });
    return l;
  }
  void Frames(int n) { Engine::Get().RunFrames(n); }

  const Vector2 centre_{500, 300};
  const Vector2 outside_{50, 50};
  GameObject* canvas_ = nullptr;
  GameObject* item_ = nullptr;
  EventSystem* es_ = nullptr;
  std::vector<std::string> log_;
};

TEST_F(ListenerTest, GetAddsOnceAndHandsBackTheSameListener) {
  EXPECT_EQ(UGUIClickListener::Get(nullptr), nullptr);
  auto* c = UGUIClickListener::Get(item_);
  EXPECT_EQ(UGUIClickListener::Get(item_), c);
  auto* e = UGUIEventListener::Get(item_);
  EXPECT_EQ(UGUIEventListener::Get(item_), e);
  auto* l = UGUILongTapListener::Get(item_);
  EXPECT_EQ(UGUILongTapListener::Get(item_), l);
  EXPECT_EQ(item_->GetComponents<UGUIClickListener>().size(), 1u);
  EXPECT_EQ(item_->GetComponents<UGUIEventListener>().size(), 1u);
  EXPECT_FLOAT_EQ(e->LongTapTime, 0.5f);
  EXPECT_FLOAT_EQ(l->LongTapTime, 0.0f);
}

TEST_F(ListenerTest, ClickListenerReportsItsOwnObjectInOrder) {
  GameObject* label = GameObject::Create("Label", item_);
  RectTransform::Of(label)->Set({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  label->AddComponent<Text>();  // a raycast target above the listener's object
  auto* c = UGUIClickListener::Get(item_);
  c->onClick.Add([this](GameObject* go) { log_.push_back("a:" + go->name()); });
  c->onClick.Add([this](GameObject* go) { log_.push_back("b:" + go->name()); });
  // The label covers the item but has no listener of its own. The click climbs to the item, and
  // the callbacks are given Item, not Label.
  es_->Click(centre_);
  es_->Click(outside_);
  EXPECT_EQ(log_, (std::vector<std::string>{"a:Item", "b:Item"}));
}

TEST_F(ListenerTest, EventListenerForwardsEveryKind) {
  auto* l = UGUIEventListener::Get(item_);
  // Two recorders are needed because click, select, update-select and submit callbacks take just
  // the object, while the others also take the pointer data.
  auto rec = [this](const char* what) {
    return [this, what](GameObject* go, const PointerEventData&) { log_.push_back(what); };
  };
  auto recv = [this](const char* what) { return [this, what](GameObject*) { log_.push_back(what); }; };
  l->onEnter.Add(rec("enter"));
  l->onExit.Add(rec("exit"));
  l->onDown.Add(rec("down"));
  l->onUp.Add(rec("up"));
  l->onClick.Add(recv("click"));
  l->onDragBegin.Add(rec("dragbegin"));
  l->onDrag.Add(rec("drag"));
  l->onDragEnd.Add(rec("dragend"));
  l->onScroll.Add(rec("scroll"));
  l->onSelect.Add(recv("select"));
  l->onUpdateSelect.Add(recv("updateselect"));
  l->onSubmit.Add(recv("submit"));

  es_->Click(centre_);
  es_->Drag(centre_, centre_ + Vector2{40, 0}, 1);  // a drag that ends over the element: no click
  es_->Click(centre_);                              // the next plain click is reported again
  es_->Scroll(centre_, {0, 1});
  es_->SetSelectedGameObject(item_);
  // Update-select comes from a frame passing while the item is selected: one frame, one entry.
  Frames(1);
  es_->Submit();
  es_->PointerMove(outside_);
  // Enter appears once because the pointer stays over the item until the last move. For the drag,
  // up comes before dragend and no click follows.
  EXPECT_EQ(log_,
            (std::vector<std::string>{"enter", "down", "up", "click", "down", "dragbegin", "drag", "up", "dragend",
                                      "down", "up", "click", "scroll", "select", "updateselect", "submit", "exit"}));
  EXPECT_FALSE(l->isInDrag());
}

TEST_F(ListenerTest, LongTapFiresAfterItsFixedStepsAndSuppressesTheClick) {
  Listen();
  // The press takes the first step at once, from 0.5 to 0.375. Three frames bring it to 0.25,
  // 0.125 and 0, and the zero is acted on one step later.
  es_->PointerDown(centre_);
  Frames(3);
  EXPECT_EQ(log_, (std::vector<std::string>{"down"}));
  Frames(1);  // 0.5 s = four fixed steps: the press took one, frames 1..3 the rest; fires on frame 4
  EXPECT_EQ(log_, (std::vector<std::string>{"down", "longtap@500"}));
  es_->PointerUp(centre_);
  EXPECT_EQ(log_, (std::vector<std::string>{"down", "longtap@500", "up"}));
  Frames(10);
  log_.clear();
  es_->Click(centre_);  // the next press clears the long-tap mark
  EXPECT_EQ(log_, (std::vector<std::string>{"down", "up", "click:Item"}));
}

TEST_F(ListenerTest, LongTapIndependentOfFrameRate) {
  Listen();
  Time::SetFrameTime(0.5f);  // long frames do not shorten the count
  es_->PointerDown(centre_);
  // Three frames are 1.5 s of frame time, three times the long-tap time, yet only the press is
  // logged: each frame takes off one fixed step of 0.125.
  Frames(3);
  EXPECT_EQ(log_.size(), 1u);
  Frames(1);
  EXPECT_EQ(log_.size(), 2u);
}

TEST_F(ListenerTest, ReleaseOrExitBeforeTheTimeEndsTheCountdown) {
  auto* l = Listen();
  es_->PointerDown(centre_);
  Frames(2);
  es_->PointerUp(centre_);
  // Here a release stops the countdown at once, while in UGUILongTapListener it runs on to its
  // next step. The early release also counts as an ordinary click.
  EXPECT_FALSE(l->longTapRunning());
  Frames(10);
  EXPECT_EQ(log_, (std::vector<std::string>{"down", "up", "click:Item"}));

  log_.clear();
  es_->PointerDown(centre_);
  Frames(1);
  es_->PointerMove(outside_);  // exit clears the press; the countdown ends at its next step
  Frames(10);
  EXPECT_EQ(log_, (std::vector<std::string>{"down"}));
}

TEST_F(ListenerTest, ExitAfterTheTimeRanOutStillFires) {
  Listen();
  es_->PointerDown(centre_);
  Frames(3);  // remaining time is now 0; it fires at the next step
  // Once the time has reached 0, leaving the item no longer cancels the tap. It still reports the
  // press at 500, not the pointer at 50.
  es_->PointerMove(outside_);
  Frames(1);
  EXPECT_EQ(log_, (std::vector<std::string>{"down", "longtap@500"}));
}

TEST_F(ListenerTest, PressingAgainRestartsTheCountdown) {
  Listen();
  es_->PointerDown(centre_);
  Frames(2);
  es_->PointerDown(centre_ + Vector2{10, 0});  // (the event system releases the old press first)
  // Had the first countdown gone on, it would have 0.125 left and fire on the second of these
  // frames. Restarted from 0.5, it needs the fourth.
  Frames(3);
  EXPECT_EQ(log_.back(), "down");
  Frames(1);
  EXPECT_EQ(log_.back(), "longtap@510");
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "longtap@510"), 1);
}

TEST_F(ListenerTest, NoCountdownWithoutTimeOrCallbackAndLateSetCallbackCounts) {
  auto* l = UGUIEventListener::Get(item_);
  int taps = 0;
  l->SetLongTapTime(0);
  l->onLongTap.Add([&](GameObject*, const PointerEventData&) { ++taps; });
  es_->PointerDown(centre_);
  EXPECT_FALSE(l->longTapRunning());
  Frames(10);
  es_->PointerUp(centre_);
  EXPECT_EQ(taps, 0);

  l->onLongTap.Clear();
  l->SetLongTapTime(0.25f);
  // The callback is added during the very press it has to serve, so a check for an empty onLongTap
  // has to come after onDown has run. With 0.25 the press leaves 0.125, the first frame 0, and the
  // second fires.
  l->onDown.Add([&](GameObject*, const PointerEventData&) {
    if (l->onLongTap.empty()) l->onLongTap.Add([&](GameObject*, const PointerEventData&) { ++taps; });
  });
  es_->PointerDown(centre_);
  EXPECT_TRUE(l->longTapRunning());
  Frames(2);
  EXPECT_EQ(taps, 1);
}

TEST_F(ListenerTest, LongTapListener) {
  auto* l = UGUILongTapListener::Get(item_);
  int taps = 0;
  l->onLongTap.Add([&](GameObject* go, const PointerEventData&) {
    EXPECT_EQ(go, item_);
    ++taps;
  });
  es_->PointerDown(centre_);  // time 0: nothing happens
  Frames(10);
  es_->PointerUp(centre_);
  EXPECT_EQ(taps, 0);

  l->SetLongTapTime(0.5f);
  es_->PointerDown(centre_);
  Frames(2);
  es_->PointerUp(centre_);
  EXPECT_TRUE(l->longTapRunning());  // ends by itself at its next step
  Frames(1);
  EXPECT_FALSE(l->longTapRunning());
  EXPECT_EQ(taps, 0);

  es_->PointerDown(centre_);
  Frames(4);
  EXPECT_EQ(taps, 1);

  // Pressed again while the old countdown still runs (a release does not stop it): the time starts
  // again from LongTapTime.
  es_->PointerUp(centre_);
  es_->PointerDown(centre_);
  Frames(2);
  es_->PointerUp(centre_);
  es_->PointerDown(centre_);
  // The old countdown had 0.125 left and would fire within these three frames if the new press did
  // not reset it.
  Frames(3);
  EXPECT_EQ(taps, 1);
  Frames(1);
  EXPECT_EQ(taps, 2);
  Frames(10);
  EXPECT_EQ(taps, 2);
}

TEST_F(ListenerTest, DestroyDropsCallbacks) {
  auto* l = UGUIEventListener::Get(item_);
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> watch = alive;
  l->onClick.Add([alive](GameObject*) {});
  l->onLongTap.Add([alive](GameObject*, const PointerEventData&) {});
  auto* c = UGUIClickListener::Get(item_);
  c->onClick.Add([alive](GameObject*) {});
  // From here the three lambdas are the sole owners, so watch expires only when the last of them
  // is destroyed with its listener.
  alive.reset();
  EXPECT_FALSE(watch.expired());
  Object::DestroyImmediate(item_);
  EXPECT_TRUE(watch.expired());
}

}  // namespace
