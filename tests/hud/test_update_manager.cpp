#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/GameObject.h"
#include "engine/render/Mesh.h"
#include "hud/UpdateManager.h"
#include "tests/engine/engine_fixture.h"

namespace emberlyn {
namespace {

using OnUpdate = UpdateManager::OnUpdate;

class UpdateManagerTest : public enginetest::EngineTest {
 protected:
  // Filled in call order. Frame() empties it first, so after two frames it holds the names of the
  // second alone.
  std::vector<std::string> ran;
  OnUpdate Note(const std::string& name) {
    return OnUpdate([this, name](float) { ran.push_back(name); });
  }
  void Frame() {
    ran.clear();
    eng().Frame();
  }
};

TEST_F(UpdateManagerTest, LowerOrdersRunFirst) {
  UpdateManager::AddLateUpdate(nullptr, 0, Note("A"));
  UpdateManager::AddLateUpdate(nullptr, 5, Note("B"));
  UpdateManager::AddLateUpdate(nullptr, 1, Note("C"));
  ASSERT_NE(UpdateManager::Instance(), nullptr);
  EXPECT_EQ(UpdateManager::Instance()->gameObject()->name(), "_UpdateManager");
  EXPECT_EQ(UpdateManager::Instance()->gameObject()->hideFlags, engine::HideFlags::DontSave);
  for (int f = 0; f < 2; ++f) {
    Frame();
    EXPECT_EQ(ran, (std::vector<std::string>{"A", "C", "B"}));
  }
}

TEST_F(UpdateManagerTest, PerFrameListRunsBeforeLateListWithTheFrameStep) {
  float step = 0;
  UpdateManager::AddLateUpdate(nullptr, 0, Note("late"));
  UpdateManager::AddUpdate(nullptr, 0, OnUpdate([&](float dt) {
                             step = dt;
                             ran.push_back("update");
                           }));
  Frame();
  EXPECT_EQ(ran, (std::vector<std::string>{"update", "late"}));
  EXPECT_FLOAT_EQ(step, engine::Time::deltaTime());
}

struct Counter {
  int n = 0;
  void Tick(float) { ++n; }
};

// An entry is known by object and method together. The second add for a finds the first entry and
// changes its order from 0 to 3, while b gets its own, so three adds leave two entries.
TEST_F(UpdateManagerTest, TheSameMethodOfTheSameObjectIsOneEntry) {
  Counter a, b;
  UpdateManager::AddLateUpdate(nullptr, 0, OnUpdate::Of<&Counter::Tick>(&a));
  UpdateManager::AddLateUpdate(nullptr, 3, OnUpdate::Of<&Counter::Tick>(&a));  // a new callback, same method
  UpdateManager::AddLateUpdate(nullptr, 0, OnUpdate::Of<&Counter::Tick>(&b));
  ASSERT_EQ(UpdateManager::Instance()->lateList().size(), 2u);
  EXPECT_EQ(UpdateManager::Instance()->lateList()[0].index, 3);  // order changed, not re-sorted
  Frame();
  EXPECT_EQ(a.n, 1);
  EXPECT_EQ(b.n, 1);
}

// Removal marks the entry and leaves it in the list. Adding f again clears the mark, so it runs
// once: neither lost nor doubled.
TEST_F(UpdateManagerTest, RemovingMarksAndAddingAgainBeforeThePassRevives) {
  OnUpdate f = Note("f");
  UpdateManager::AddLateUpdate(nullptr, 0, f);
  UpdateManager::DelLateUpdate(f);
  UpdateManager::AddLateUpdate(nullptr, 0, f);
  Frame();
  EXPECT_EQ(ran, (std::vector<std::string>{"f"}));
  UpdateManager::DelLateUpdate(f);
  EXPECT_EQ(UpdateManager::Instance()->lateList().size(), 1u);  // stays until the next pass
  Frame();
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(UpdateManager::Instance()->lateList().empty());
  UpdateManager::DelLateUpdate(f);  // not registered: nothing
}

TEST_F(UpdateManagerTest, RemovingWithoutASchedulerDoesNothing) {
  UpdateManager::DelUpdate(Note("x"));
  EXPECT_EQ(UpdateManager::Instance(), nullptr);
}

TEST_F(UpdateManagerTest, AnOwnedEntryEndsWithItsOwner) {
  auto* owner = engine::GameObject::Create("owner")->AddComponent<enginetest::Plain>();
  UpdateManager::AddLateUpdate(owner, 0, Note("owned"));
  Frame();
  EXPECT_EQ(ran, (std::vector<std::string>{"owned"}));
  engine::Object::Destroy(owner->gameObject());
  // Destroy is carried out during a frame, so the first step may still see the owner. The check
  // covers the second, when the owner is gone.
  Frame();
  Frame();
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(UpdateManager::Instance()->lateList().empty());
}

// Changes made by callbacks during a pass: nothing skipped, nothing run twice, new entries wait
// for the next pass, and an entry whose owner went away during the pass is not called.
TEST_F(UpdateManagerTest, ChangesDuringAPass) {
  auto* victimOwner = engine::GameObject::Create("victim")->AddComponent<enginetest::Plain>();
  // Turns false once the object is gone, so the head callback does not touch a dead pointer when
  // it runs again in the second pass.
  engine::Handle<enginetest::Plain> victim(victimOwner);
  // Kept in variables so that head handles these same callbacks on its second run. Adding later
  // and ordered again finds their entries, and each still runs once.
  OnUpdate later = Note("added");
  OnUpdate ordered = Note("ordered");
  OnUpdate removed = Note("removed");
  // Registration order with order 0: the last added runs first.
  UpdateManager::AddLateUpdate(nullptr, 0, Note("tail"));
  UpdateManager::AddLateUpdate(nullptr, 0, removed);
  UpdateManager::AddLateUpdate(victimOwner, 0, Note("victim"));
  UpdateManager::AddLateUpdate(nullptr, 0, OnUpdate([&, this](float) {
                                 ran.push_back("head");
                                 UpdateManager::AddLateUpdate(nullptr, 0, later);
                                 UpdateManager::AddLateUpdate(nullptr, 7, ordered);  // would sort mid-walk
                                 UpdateManager::DelLateUpdate(removed);
                                 if (victim) engine::Object::Destroy(victim->gameObject());
                               }));
  Frame();
  // Head runs first, so removed is already marked and the victim's owner already set for
  // destruction when their turn comes. Of the older entries that leaves tail.
  EXPECT_EQ(ran, (std::vector<std::string>{"head", "tail"}));
  // Next pass: the sorted list, "ordered" (7) last, the marked and dead entries gone.
  Frame();
  // Expected are head, tail, added and ordered. The order among those with order 0 is left open,
  // so they are counted.
  ASSERT_GE(ran.size(), 4u);
  EXPECT_EQ(ran.back(), "ordered");
  EXPECT_EQ(std::count(ran.begin(), ran.end(), "head"), 1);
  EXPECT_EQ(std::count(ran.begin(), ran.end(), "tail"), 1);
  EXPECT_EQ(std::count(ran.begin(), ran.end(), "added"), 1);
  EXPECT_EQ(std::count(ran.begin(), ran.end(), "removed"), 0);
  EXPECT_EQ(std::count(ran.begin(), ran.end(), "victim"), 0);
}

TEST_F(UpdateManagerTest, AFailingCallbackIsLoggedAndTheOthersRun) {
  std::vector<std::string> logged;
  const uint64_t listener = engine::Debug::AddLogListener([&](engine::LogType t, const std::string& msg) {
    if (t == engine::LogType::Exception) logged.push_back(msg);
  });
  // With equal orders the last added runs first: before, the empty callback, the throwing one,
  // after. Both failing entries stay registered, so two frames log 2 * 2 = 4 exceptions.
  UpdateManager::AddLateUpdate(nullptr, 0, Note("after"));
  UpdateManager::AddLateUpdate(nullptr, 0, OnUpdate([](float) { throw std::runtime_error("boom"); }));
  UpdateManager::AddLateUpdate(nullptr, 0, OnUpdate());
  UpdateManager::AddLateUpdate(nullptr, 0, Note("before"));
  Frame();
  Frame();
  EXPECT_EQ(ran, (std::vector<std::string>{"before", "after"}));
  // The listener refers to the local vector and must be gone before it is.
  engine::Debug::RemoveLogListener(listener);
  EXPECT_EQ(logged.size(), 4u);  // both failures, each frame
}

TEST_F(UpdateManagerTest, DelayedDestroyFollowsRealTimeNotTheTimeScale) {
  engine::Time::SetTimeScale(0);
  auto* o = engine::GameObject::Create("doomed");
  engine::Handle<engine::GameObject> h(o);
  UpdateManager::AddDestroy(o, 2);
  ASSERT_NE(UpdateManager::Instance(), nullptr);
  const float start = engine::Time::realtimeSinceStartup();
  int frames = 0;
  while (h && frames < 1000) {
    eng().Frame();
    ++frames;
    if (h) {
      EXPECT_LE(engine::Time::realtimeSinceStartup() - start, 2.0f + engine::Time::frameTime());
    }
  }
  EXPECT_FALSE(h);
  EXPECT_GE(engine::Time::realtimeSinceStartup() - start, 2.0f);
  // Every list empty: the scheduler removed itself.
  eng().Frame();
  EXPECT_EQ(UpdateManager::Instance(), nullptr);
  EXPECT_EQ(engine::GameObject::Find("_UpdateManager"), nullptr);
}

TEST_F(UpdateManagerTest, ZeroDelayDestroysAtTheEndOfTheFrameWithoutAScheduler) {
  engine::Handle<engine::GameObject> h(engine::GameObject::Create("now"));
  // Zero delay needs no countdown, so no scheduler is made. A null object, below, is ignored even
  // with a delay.
  UpdateManager::AddDestroy(h.get(), 0);
  EXPECT_TRUE(h);
  eng().Frame();
  EXPECT_FALSE(h);
  EXPECT_EQ(UpdateManager::Instance(), nullptr);
  UpdateManager::AddDestroy(nullptr, 1);
  EXPECT_EQ(UpdateManager::Instance(), nullptr);
}

TEST_F(UpdateManagerTest, TimedListRunsOnRealTimeAndStopsWhenEmpty) {
  std::vector<float> deltas;
  OnUpdate f([&](float dt) { deltas.push_back(dt); });
  UpdateManager::AddRoutine(nullptr, 0, f);
  EXPECT_TRUE(UpdateManager::Instance()->routineRunning());
  eng().RunFrames(3);
  ASSERT_GE(deltas.size(), 2u);
  EXPECT_NEAR(deltas.back(), engine::Time::frameTime(), 1e-4);
  // The following frames drop the entry, find nothing left in the lists and remove the scheduler.
  UpdateManager::DelRoutine(f);
  eng().RunFrames(3);
  EXPECT_EQ(UpdateManager::Instance(), nullptr);  // all lists empty after the timed pass
}

TEST_F(UpdateManagerTest, ASecondSchedulerRemovesItself) {
  UpdateManager::AddLateUpdate(nullptr, 0, Note("x"));
  engine::Handle<engine::GameObject> extra(engine::GameObject::Create("extra"));
  extra->AddComponent<UpdateManager>();
  eng().Frame();
  EXPECT_FALSE(extra);
  ASSERT_NE(UpdateManager::Instance(), nullptr);
  EXPECT_EQ(UpdateManager::Instance()->gameObject()->name(), "_UpdateManager");
  EXPECT_EQ(UpdateManager::Instance()->gameObject()->hideFlags, engine::HideFlags::DontSave);
}

TEST_F(UpdateManagerTest, AnExistingComponentIsAdopted) {
  auto* mine = engine::GameObject::Create("mine")->AddComponent<UpdateManager>();
  // The add uses the component made by hand instead of a scheduler of its own.
  UpdateManager::AddLateUpdate(nullptr, 0, Note("x"));
  EXPECT_EQ(UpdateManager::Instance(), mine);
  Frame();
  EXPECT_EQ(ran, (std::vector<std::string>{"x"}));
}

}  // namespace
}  // namespace emberlyn

namespace emberlyn {
namespace {

TEST_F(UpdateManagerTest, QuittingRemovesTheScheduler) {
  UpdateManager::AddLateUpdate(nullptr, 0, Note("x"));
  engine::Handle<engine::GameObject> obj(UpdateManager::Instance()->gameObject());
  eng().Quit();
  EXPECT_EQ(UpdateManager::Instance(), nullptr);
  // The object may be gone already or merely marked; Instance() is null in both cases.
  EXPECT_TRUE(!obj || obj->destroyRequested());
}

}  // namespace
}  // namespace emberlyn
