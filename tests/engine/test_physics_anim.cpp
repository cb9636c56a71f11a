// Contact delivery of the physics stand-in and the animator's state hooks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/physics/Physics.h"

namespace {

struct Recorder : engine::Component {
  std::vector<std::string>* log = nullptr;
  std::string name;
  void OnCollisionEnter(const engine::Collision& c) override {
    log->push_back(name + ":enter:" + c.gameObject->name());
  }
  void OnCollisionStay(const engine::Collision& c) override { log->push_back(name + ":stay"); }
  void OnCollisionExit(const engine::Collision& c) override { log->push_back(name + ":exit"); }
  void OnTriggerEnter(engine::Collider* o) override { log->push_back(name + ":tenter"); }
};

class PhysicsStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    a = Make("A");
    b = Make("B");
  }
  void TearDown() override { engine::Engine::Reset(); }
  engine::Collider* Make(const char* n) {
    auto* go = engine::GameObject::Create(n);
    auto* r = go->AddComponent<Recorder>();
    // The hooks write through this pointer without a check, so it is set before any contact can
    // begin.
    r->log = &log;
    r->name = n;
    return go->AddComponent<engine::Collider>();
  }
  std::vector<std::string> log;
  engine::Collider* a = nullptr;
  engine::Collider* b = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(PhysicsStandIn, BothSidesHearEnterStayExitInFixedSteps) {
  // The first step of the frame delivers enter and the second stay; with a single step the stay
  // lines would be missing.
  engine::Time::SetFixedStepsPerFrame(2);
  engine::Physics::BeginContact(a, b);
  engine::Engine::Get().Frame();
  EXPECT_EQ(log, (Lines{"A:enter:B", "B:enter:A", "A:stay", "B:stay"}));
  log.clear();
  // The pair is named the other way round on purpose: it ends the same contact, and A is still
  // told first.
  engine::Physics::EndContact(b, a);
  engine::Engine::Get().Frame();
  EXPECT_EQ(log, (Lines{"A:exit", "B:exit"}));
}

TEST_F(PhysicsStandIn, ContactsThatNeverReachAStepOrLoseAColliderReportNothing) {
  engine::Physics::BeginContact(a, b);
  engine::Physics::EndContact(a, b);
  engine::Engine::Get().Frame();
  EXPECT_TRUE(log.empty());

  engine::Physics::BeginContact(a, b);
  engine::Engine::Get().Frame();
  log.clear();
  // Destroying a collider drops its contact silently, so the surviving A hears no exit.
  engine::Object::DestroyImmediate(b->gameObject());
  engine::Engine::Get().Frame();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(engine::Physics::contactCount(), 0u);
}

TEST_F(PhysicsStandIn, ATriggerInThePairMakesTriggerHooks) {
  // One trigger is enough to turn the whole pair: A, not a trigger itself, gets the trigger hook
  // too, and neither side logs a collision.
  b->isTrigger = true;
  engine::Physics::BeginContact(a, b);
  engine::Engine::Get().Frame();
  EXPECT_EQ(log, (Lines{"A:tenter", "B:tenter"}));
}

TEST(LayerNames, UnknownNamesGiveMinusOne) {
  engine::Engine::Reset();
  EXPECT_EQ(engine::LayerMask::NameToLayer("UI"), 5);
  EXPECT_EQ(engine::LayerMask::NameToLayer("Nope"), -1);
  engine::LayerMask::SetLayerName(8, "Hero");
  EXPECT_EQ(engine::LayerMask::NameToLayer("Hero"), 8);
  EXPECT_EQ(engine::LayerMask::LayerToName(40), "");
  engine::Engine::Reset();
  // Names set by a test do not outlive a reset.
  EXPECT_EQ(engine::LayerMask::NameToLayer("Hero"), -1);
}

// Destroys the animator's own object while it is leaving a state.
struct Destroyer : engine::StateBehaviour {
  void OnStateExit(engine::Animator& an, const std::string&) override {
    engine::Object::DestroyImmediate(an.gameObject());
  }
};

TEST(AnimatorStandIn, AHookThatDestroysTheAnimatorEndsTheSwitchSafely) {
  engine::Engine::Reset();
  auto* an = engine::GameObject::Create("X")->AddComponent<engine::Animator>();
  an->AddState("a", {std::make_shared<Destroyer>()});
  an->AddState("b");
  EXPECT_TRUE(an->Play("a"));
  // Leaving "a" runs the destroying hook, so `an` must not be used after this call.
  EXPECT_TRUE(an->Play("b"));
  engine::Engine::Get().Frame();
  engine::Engine::Reset();
}

}  // namespace
