// What scripts see of the input listeners.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Canvas.h"
#include "binder/Binder.h"
#include "binder/State.h"
#include "ui/UGUIClickListener.h"
#include "ui/UGUIEventListener.h"
#include "ui/UGUILongTapListener.h"
#include "ui/UIBindings.h"

namespace {
using emberlyn::lua::State;

// Hands a Lua script one engine object as the global item and lets it attach listeners, set
// callbacks and call their handlers directly. C++ then reads the results from script globals and
// from the listeners. Afterwards the object gets a canvas and an image, so that a click sent
// through the event system reaches the same callback.
class ListenerBindings : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    state_.SetErrorSink([this](const std::string& e) { errors_.push_back(e); });
    emberlyn::lua::Binder b(state_.L());
    emberlyn::RegisterUIBindings(b);
    go_ = engine::GameObject::Create("Item");
    emberlyn::lua::Stack<engine::GameObject*>::Push(state_.L(), go_);
    lua_setglobal(state_.L(), "item");
  }
  void TearDown() override {
    state_.Close();
    engine::Engine::Reset();
  }
  bool Run(const std::string& code) { return state_.DoString(code, "=ui_test"); }
  std::string Last() const { return errors_.empty() ? "" : errors_.back(); }

  State state_;
  std::vector<std::string> errors_;
  engine::GameObject* go_ = nullptr;
};

TEST_F(ListenerBindings, ScriptsSetCallbacksAndSimulateEvents) {
  // The handlers are called straight from the script, so no canvas or raycast is involved yet. The
  // times 0.5 and 0.25 are exact in binary, which lets the script compare them with ==.
  ASSERT_TRUE(Run(R"(
    local c = UGUIClickListener.Get(item)
    assert(UGUIClickListener.Get(item) == c)
    clicks = 0
    c.onClick = function(go) assert(go == item); clicks = clicks + 1 end
    c:OnPointerClick(PointerEventData())
    local e = UGUIEventListener.Get(item)
    assert(e.LongTapTime == 0.5)
    e:SetLongTapTime(0.25)
    assert(e.LongTapTime == 0.25)
    downs = {}
    e.onDown = function(go, data) assert(go == item); downs[#downs + 1] = data.clickCount end
    local d = PointerEventData()
    d.clickCount = 3
    e:OnPointerDown(d)
    e:OnPointerUp(d)
    e.onDown = nil
    e:OnPointerDown(d)
    submits = 0
    e.onSubmit = function(go) assert(go == item); submits = submits + 1 end
    e:OnSubmit(PointerEventData())  -- the event record a script passes along is not needed
    e:OnSubmit()
    assert(submits == 2)
    local l = UGUILongTapListener.Get(item)
    assert(l.LongTapTime == 0)
  )")) << Last();
  // The function a script assigned is held as one callback, and assigning nil leaves none.
  EXPECT_EQ(emberlyn::UGUIClickListener::Get(go_)->onClick.size(), 1u);
  EXPECT_TRUE(emberlyn::UGUIEventListener::Get(go_)->onDown.empty());
  lua_getglobal(state_.L(), "clicks");
  EXPECT_EQ(lua_tointeger(state_.L(), -1), 1);
  lua_pop(state_.L(), 1);
  // Two presses were sent, but onDown was nil for the second, so a single entry with click count 3
  // remains.
  ASSERT_TRUE(Run("assert(#downs == 1 and downs[1] == 3)")) << Last();
  // The callbacks contain asserts too, so the error sink is checked as well as the result of the
  // chunk.
  EXPECT_TRUE(errors_.empty()) << Last();

  // A click routed by the event system reaches the script.
  go_->AddComponent<engine::Canvas>();
  engine::RectTransform::Of(go_)->Stretch();
  go_->AddComponent<engine::Image>();
  // The stretched image gives the raycast something to hit at this point. The script's count goes
  // from 1 to 2.
  engine::EventSystem::GetOrCreate()->Click({10, 10});
  lua_getglobal(state_.L(), "clicks");
  EXPECT_EQ(lua_tointeger(state_.L(), -1), 2);
  lua_pop(state_.L(), 1);

  // Destroying the object drops the script functions with its listeners.
  engine::Object::DestroyImmediate(go_);
  // A full collection runs the finalizers of unreachable script values after their engine object
  // is gone.
  ASSERT_TRUE(Run("collectgarbage()")) << Last();
}

}  // namespace
