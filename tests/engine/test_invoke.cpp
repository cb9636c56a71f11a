// The safe invoker: a stored callback that replaces its own field or destroys its owner while it
// runs still finishes on its own copy, and InvokeOn tells the caller whether the owner lives.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Invoke.h"
#include "tests/engine/engine_fixture.h"

using namespace engine;
using enginetest::EngineTest;

namespace {
class Owner : public Component {
 public:
  std::function<void(int)> onEvent;
  int afterwards = 0;
  void Fire(int v) {
    if (InvokeOn(Handle<Owner>(this), onEvent, v)) ++afterwards;
  }
};
}  // namespace

TEST_F(EngineTest, SafeInvokeRunsTheCallbackOnACopy) {
  // The callable's captured state is checked after the field was replaced from inside it.
  std::function<std::string(int)> field;
  auto text = std::make_shared<std::string>("captured");
  field = [&field, text](int n) {
    field = [](int) { return std::string("replacement"); };  // destroys the running closure's original
    return *text + std::to_string(n);                        // its copy still holds the capture
  };
  text.reset();
  EXPECT_EQ("captured1", SafeInvoke(field, 1));
  EXPECT_EQ("replacement", SafeInvoke(field, 2));
  std::function<int()> empty;
  EXPECT_EQ(0, SafeInvoke(empty));  // an empty callable is not called
}

TEST_F(EngineTest, InvokeOnAnswersWhetherTheOwnerSurvived) {
  auto* o = GameObject::Create("owner")->AddComponent<Owner>();
  Handle<Owner> h(o);
  o->onEvent = [](int) {};
  o->Fire(1);
  EXPECT_EQ(1, o->afterwards);
  o->onEvent = [o](int) { Object::DestroyImmediate(o->gameObject()); };
  o->Fire(2);  // must not touch `afterwards`
  EXPECT_FALSE(h);
}
