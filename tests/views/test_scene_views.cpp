// Engine callbacks reaching the scripts through the scene views, and the data components.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Gizmos.h"
#include "engine/physics/Physics.h"
#include "lua/LuaBindings.h"
#include "binder/Binder.h"
#include "binder/State.h"
#include "views/DataComponents.h"
#include "views/SceneViews.h"
#include "views/ViewBindings.h"

namespace {
using emberlyn::lua::State;

// Scripts run in a state of their own and report by calling note(), which appends to a Lua table;
// Log() brings that table back to C++ for comparison. Two scene objects are visible to the scripts
// as a and b.
class SceneViews : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    // The sink is set before the bindings and scripts run, so the text of a failing chunk is at
    // hand for Last().
    state_.SetErrorSink([this](const std::string& e) { errors_.push_back(e); });
    emberlyn::lua::Binder b(state_.L());
    emberlyn::RegisterEngineTypeBindings(b);
    emberlyn::RegisterViewsBindings(b);
    a_ = engine::GameObject::Create("A");
    b_ = engine::GameObject::Create("B");
    Global("a", a_);
    Global("b", b_);
    ASSERT_TRUE(Run("log = {} function note(s) log[#log + 1] = s end"));
  }
  void TearDown() override {
    // The script state closes before the engine is reset, so the scripts let go of their
    // references before the scene is cleared.
    state_.Close();
    engine::Engine::Reset();
  }
  void Global(const char* name, engine::GameObject* go) {
    // Push leaves one value on the Lua stack and lua_setglobal pops it, so the stack ends at the
    // height it had.
    emberlyn::lua::Stack<engine::GameObject*>::Push(state_.L(), go);
    lua_setglobal(state_.L(), name);
  }
  // In Lua, a chunk name that begins with '=' appears in error messages as written, without the
  // sign.
  bool Run(const std::string& code) { return state_.DoString(code, "=views_test"); }
  // Joins the notes with commas in Lua and splits them again here, so a note must not contain a
  // comma itself. An empty log gives an empty list, not a list with one empty string.
  std::vector<std::string> Log() {
    std::vector<std::string> out;
    EXPECT_TRUE(Run("joined = table.concat(log, ',')"));
    lua_getglobal(state_.L(), "joined");
    // The text is copied into a std::string before the pop, because Lua guarantees the pointer
    // only while the value is on the stack.
    std::string s = lua_tostring(state_.L(), -1) ? lua_tostring(state_.L(), -1) : "";
    lua_pop(state_.L(), 1);
    if (s.empty()) return out;
    size_t pos = 0;
    // Each pass takes the piece before a comma, and the last piece is added after the loop. For
    // "in,out" the loop pushes "in" and moves pos to 3, then "out" follows.
    for (size_t c; (c = s.find(',', pos)) != std::string::npos; pos = c + 1) out.push_back(s.substr(pos, c - pos));
    out.push_back(s.substr(pos));
    return out;
  }
  std::string Last() const { return errors_.empty() ? "" : errors_.back(); }

  State state_;
  std::vector<std::string> errors_;
  engine::GameObject* a_ = nullptr;
  engine::GameObject* b_ = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(SceneViews, LifeCycleHooksReachSubscribersInOrderAndDestroyClearsThem) {
  // The object is already active when the hooks are set, so no 'enable' is noted before 'start'.
  ASSERT_TRUE(Run(R"(
    local v = SceneDelegateView.Get(a)
    v.OnStartAction = function() note('start') end
    v.OnEnableAction = function() note('enable') end
    v.OnDisableAction = function() note('disable') end
    v.OnDestroyAction = function() note('destroy') end
    view = v
  )")) << Last();
  auto* v = a_->GetComponent<emberlyn::SceneDelegateView>();
  v->OnDestroyAction.Add([]() {});  // a second subscriber runs after the script's
  engine::Engine::Get().Frame();
  a_->SetActive(false);
  a_->SetActive(true);
  // Destroy takes effect in the following frame, where an active object is first disabled and then
  // destroyed; hence the closing "disable", "destroy".
  engine::Object::Destroy(a_);
  engine::Engine::Get().Frame();
  EXPECT_EQ(Log(), (Lines{"start", "disable", "enable", "disable", "destroy"}));
  // The cleared component calls nothing when the script runs its destroy step again.
  EXPECT_FALSE(Run("view:OnDestroy()"));  // the object is gone: a clear script error
  EXPECT_NE(Last().find("destroyed"), std::string::npos) << Last();
}

// The first call notes 'destroy' and clears the other hooks too, as the assert on OnEnableAction
// shows. The second call and the engine's own destruction then find nothing to call, so the log
// holds one entry.
TEST_F(SceneViews, ScriptDestroyStepCallsOnDestroyOnceThenNothing) {
  ASSERT_TRUE(Run(R"(
    local v = SceneDelegateView.Get(a)
    v.OnDestroyAction = function() note('destroy') end
    v.OnEnableAction = function() note('enable') end
    v:OnDestroy()
    v:OnDestroy()
    assert(v.OnEnableAction == nil)
  )")) << Last();
  engine::Object::Destroy(a_);
  engine::Engine::Get().Frame();
  EXPECT_EQ(Log(), (Lines{"destroy"}));
}

TEST_F(SceneViews, ContactsReachTheScriptsInThePhysicsStep) {
  auto* ca = a_->AddComponent<engine::Collider>();
  auto* cb = b_->AddComponent<engine::Collider>();
  auto* trigger = engine::GameObject::Create("T")->AddComponent<engine::Collider>();
  // This collider reports through the trigger views and the plain one on b through the collider
  // views, so both paths are exercised in the same frames.
  trigger->isTrigger = true;
  Global("t", trigger->gameObject());
  ASSERT_TRUE(Run(R"(
    local c = SceneColliderView.Get(a)
    c.OnEnterAction = function(col) note('enter:' .. col.gameObject.name .. ':' .. col.relativeVelocity.x) end
    c.OnExitAction = function(col) note('exit:' .. col.gameObject.name) end
    SceneColliderStayView.Get(a).OnStayAction = function(col) note('stay:' .. col.gameObject.name) end
    local tv = SceneTriggerView.Get(t)
    tv.OnEnterAction = function(other) note('tenter:' .. other.gameObject.name) end
    tv.OnExitAction = function(other) note('texit:' .. other.gameObject.name) end
    SceneTriggerStayView.Get(t).OnStayAction = function(other) note('tstay:' .. other.gameObject.name) end
    kept = nil
    SceneColliderView.Get(b).OnEnterAction = function(col) kept = col end
  )")) << Last();
  // Starting a contact calls no script yet; the frames below deliver it. Each side gets its own
  // view of the pair: a sees B at velocity 2, b sees A at -2.
  engine::Physics::BeginContact(ca, cb, engine::Vector3(2, 0, 0));
  engine::Physics::BeginContact(cb, trigger);
  engine::Engine::Get().Frame();  // enter
  engine::Engine::Get().Frame();  // stay
  engine::Physics::EndContact(ca, cb);
  // The pair is named in the opposite order from BeginContact, and the contact still ends: which
  // collider comes first does not matter.
  engine::Physics::EndContact(trigger, cb);
  engine::Engine::Get().Frame();  // exit
  engine::Engine::Get().Frame();  // nothing
  EXPECT_EQ(Log(), (Lines{"enter:B:2", "tenter:B", "stay:B", "tstay:B", "exit:B", "texit:B"}));
  // The record handed to b's script outlives the call; it describes a, seen from b.
  ASSERT_TRUE(Run("assert(kept.gameObject.name == 'A' and kept.relativeVelocity.x == -2)")) << Last();
  EXPECT_EQ(engine::Physics::contactCount(), 0u);
}

TEST_F(SceneViews, AnimatorStatesAndAnimationEventsReachTheScripts) {
  auto* anim = a_->AddComponent<engine::Animator>();
  auto idle = std::make_shared<emberlyn::AnimaStateListener>();
  // Scripts receive this StateName, not the key given to AddState, which is why the log reads
  // "Idle" for the state "idle".
  idle->StateName = "Idle";
  auto run = std::make_shared<emberlyn::AnimaStateListener>();
  run->StateName = "Run";
  anim->AddState("idle", {idle});
  anim->AddState("run", {run});
  ASSERT_TRUE(Run(R"(
    local v = AnimaEventView.Get(a)
    v.OnEnterAnimaAction = function(s) note('in:' .. s) end
    v.OnExitAnimaAction = function(s) note('out:' .. s) end
    v.OnAnimaTriggerAction = function(s) note('hit:' .. s) end
    v.OnAnimaStartAction = function(s) note('start:' .. s) end
  )")) << Last();
  anim->Play("idle");
  // Changing state reports the exit from the old state before the entry into the new one. The
  // first Play has no state to leave and notes only the entry.
  anim->Play("run");
  // The return value counts the receivers that answered, so 0 means the event reached nobody.
  EXPECT_EQ(anim->FireEvent("OnAnimaTrigger", "sword"), 1);
  EXPECT_EQ(anim->FireEvent("OnAnimaStart", "swing"), 1);
  EXPECT_EQ(anim->FireEvent("NoSuchEvent", "x"), 0);  // nobody answers: no error
  // An unknown state is refused with false and causes no exit from "run", so the log gains
  // nothing.
  EXPECT_FALSE(anim->Play("fly"));
  EXPECT_EQ(Log(), (Lines{"in:Idle", "out:Idle", "in:Run", "hit:sword", "start:swing"}));
}

struct ShakeCase {
  const char* what;
  // The first value is in place when listening starts; each later one is set just before a frame.
  std::vector<float> xs;
  float threshold;
  int firesInFrame;  // 1-based frame of the listener, 0 = never
};

TEST_F(SceneViews, ShakeFiresOnARiseOfTheXAccelerationAboveTheThreshold) {
  // Each value is compared with the one before it, and the first with 0. In the third case the
  // steps are +0.4, -1.3 and +0.3, so none exceeds 0.5. The fourth uses 0.25 and 0.75, which
  // floats hold exactly, so the rise is exactly 0.5.
  const std::vector<ShakeCase> cases = {
      {"rise of 0.6 in the third frame", {0.1f, 0.3f, 0.9f}, 0.5f, 3},
      {"already tilted: rise from 0", {0.9f, 0.1f}, 0.5f, 1},
      {"a fall never counts", {0.4f, -0.9f, -0.6f}, 0.5f, 0},
      {"rise equal to the threshold is not enough", {0.25f, 0.75f}, 0.5f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case gets a new object and with it a new PhoneShake, so a listener left running by one
    // case cannot affect the next.
    engine::Engine::Reset();
    auto* go = engine::GameObject::Create("P");
    Global("p", go);
    ASSERT_TRUE(Run(R"(
      log = {}
      frames, vecs = 0, 0
      local s = PhoneShake.Get(p)
      s.OnShakeVec = function(v) vecs = vecs + 1 end
      s.OnShaked = function() note('shake:' .. vecs) end
    )")) << Last();
    // Set before the start call because StartListenShake makes the first comparison itself. That
    // counts as frame 1, and the loop below therefore begins at index 1.
    engine::Input::acceleration = engine::Vector3(c.xs[0], 0, -1);
    ASSERT_TRUE(Run("PhoneShake.Get(p):StartListenShake(" + std::to_string(c.threshold) + ")")) << Last();
    for (size_t i = 1; i < c.xs.size(); ++i) {
      engine::Input::acceleration = engine::Vector3(c.xs[i], 0, -1);
      engine::Engine::Get().Frame();
    }
    // The number in the note is how often OnShakeVec had run by then. "shake:3" thus proves both
    // the frame and that OnShakeVec comes before OnShaked in it.
    const Lines want = c.firesInFrame ? Lines{"shake:" + std::to_string(c.firesInFrame)} : Lines{};
    EXPECT_EQ(Log(), want);
    // A shake ends the listening, so the listener is still active only in the cases that never
    // fire.
    EXPECT_EQ(go->GetComponent<emberlyn::PhoneShake>()->listening(), c.firesInFrame == 0);
  }
}

TEST_F(SceneViews, ShakeListenerRestartedFromItsCallbackWaitsForTheNextFrame) {
  engine::Input::acceleration = engine::Vector3(0.9f, 0, -1);
  // The acceleration stays at 0.9, above the threshold when measured from 0. If a restart from
  // inside the callback compared at once, it would fire again without end; shakes == 1 shows that
  // it waits.
  ASSERT_TRUE(Run(R"(
    shakes = 0
    local s = PhoneShake.Get(a)
    s.OnShaked = function() shakes = shakes + 1; s:StartListenShake(0.5) end
    s:StartListenShake(0.5)
    assert(shakes == 1 and s.listening)
  )")) << Last();
  engine::Engine::Get().Frame();  // fresh listener compares 0.9 against 0: a new shake, restarted again
  ASSERT_TRUE(Run("assert(shakes == 2, shakes)")) << Last();
  ASSERT_TRUE(Run("PhoneShake.Get(a):StopListenShake() assert(not PhoneShake.Get(a).listening)")) << Last();
}

TEST_F(SceneViews, ParamSetKeepsKeysAndValuesParallel) {
  // Adding an existing key replaces its value and leaves one entry. A missing key reads as an
  // empty string, so ContainKey is the way to tell it from a stored empty one.
  ASSERT_TRUE(Run(R"(
    local p = ParamSet.Get(a)
    p:Add('a', '1')
    p:Add('a', '2')
    assert(#p.Keys == 1 and p:GetValue('a') == '2' and p:GetValue('b') == '' and p:ContainKey('a'))
  )")) << Last();
  auto* p = a_->GetComponent<emberlyn::ParamSet>();
  // Only "x" has a value at its index, so "y" and "z" count as absent although they are in Keys.
  p->Keys = {"x", "y", "z"};  // scene data with fewer values than keys
  p->Values = {"1"};
  EXPECT_TRUE(p->ContainKey("x"));
  EXPECT_FALSE(p->ContainKey("y"));
  EXPECT_EQ(p->Get("z"), "");
  // "z" is found at index 2, so Values is first filled up with an empty string for "y". Without
  // that, "3" would land beside the wrong key.
  p->Add("z", "3");
  p->Add("w", "4");
  EXPECT_EQ(p->Keys, (Lines{"x", "y", "z", "w"}));
  EXPECT_EQ(p->Values, (Lines{"1", "", "3", "4"}));
  EXPECT_EQ(p->Get("w"), "4");
}

TEST_F(SceneViews, GroundRectanglesAndTheirGizmos) {
  a_->localPosition = engine::Vector3(10, 5, 20);
  auto* po = a_->AddComponent<emberlyn::PhysicsObject>();
  // The rectangle is centred on the object and lies on the ground plane, so Ymin is measured along
  // z: 10 - 4 / 2 = 8 and 20 - 2 / 2 = 19.
  po->RectWidth = 4;
  po->RectHeight = 2;
  EXPECT_FLOAT_EQ(po->Xmin(), 8);
  EXPECT_FLOAT_EQ(po->Ymin(), 19);
  b_->AddComponent<emberlyn::PhysicsScene>()->RectWidth = 2;
  engine::Engine::Get().Frame();
  EXPECT_TRUE(engine::Gizmos::drawings().empty());  // the running game never draws them
  engine::Gizmos::RunEditingPass();
  const auto& d = engine::Gizmos::drawings();
  // Two components with four edges each. The first four are blue and belong to the PhysicsObject;
  // the red ones start at index 4.
  ASSERT_EQ(d.size(), 8u);
  EXPECT_EQ(d[0].color.b, 1);
  EXPECT_EQ(d[4].color.r, 1);
  // First edge: (x - w, 0, z - h) to (x - w, 0, z + h).
  EXPECT_FLOAT_EQ(d[0].a.x, 8);
  // The edges are drawn at height 0 although the object stands at y = 5.
  EXPECT_FLOAT_EQ(d[0].a.y, 0);
  EXPECT_FLOAT_EQ(d[0].a.z, 19);
  EXPECT_FLOAT_EQ(d[0].b.z, 21);
}

}  // namespace
