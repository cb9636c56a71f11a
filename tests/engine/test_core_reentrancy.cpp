// Code of an object that destroys that very object: the object is gone at once for everyone else,
// but its memory stays until the running hook or routine has returned.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "tests/engine/engine_fixture.h"

using namespace engine;
using enginetest::EngineTest;

namespace {

int gFreed = 0;
bool gSawDetached = false;
bool gSawFreed = false;

class SelfDestroyer : public Component {
 public:
  ~SelfDestroyer() override { ++gFreed; }
  bool wholeObject = true;
  bool killInUpdate = false;
  int afterwards = 0;

  void Kill() {
    if (wholeObject) {
      Object::DestroyImmediate(gameObject());
    } else {
      Object::DestroyImmediate(this);
    }
    gSawDetached = !Object::IsAlive(this);
    gSawFreed = gFreed != 0;
    afterwards += 1;  // the object's own memory, after destroying it
  }
  Routine KillAtOnce() {
    Kill();
    afterwards += 1;
    co_return;
  }
  Routine KillNextFrame() {
    co_await NextFrame{};
    Kill();
    afterwards += 1;
  }
  void Update() override {
    if (killInUpdate) Kill();
  }
};

}  // namespace

TEST_F(EngineTest, CodeOfAnObjectThatDestroysItsObjectReturnsBeforeTheMemoryGoes) {
  struct Case {
    const char* what;
    bool wholeObject;
    std::function<void(SelfDestroyer*)> start;
  };
  const Case cases[] = {
      {"routine, first step", true, [](SelfDestroyer* s) { s->StartRoutine(s->KillAtOnce()); }},
      {"routine, later step", true, [](SelfDestroyer* s) { s->StartRoutine(s->KillNextFrame()); }},
      {"routine, the component alone", false, [](SelfDestroyer* s) { s->StartRoutine(s->KillNextFrame()); }},
      {"update hook", true, [](SelfDestroyer* s) { s->killInUpdate = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gFreed = 0;
    gSawDetached = gSawFreed = false;
    GameObject* go = GameObject::Create("victim");
    auto* s = go->AddComponent<SelfDestroyer>();
    s->wholeObject = c.wholeObject;
    eng().Frame();  // started
    c.start(s);
    eng().Frame();
    EXPECT_TRUE(gSawDetached);  // gone at once for everyone else
    EXPECT_FALSE(gSawFreed);    // but not freed under its own code
    EXPECT_EQ(1, gFreed);       // freed once that code returned
    if (c.wholeObject) {
      EXPECT_EQ(nullptr, GameObject::Find("victim"));
    }
    if (!c.wholeObject) Object::DestroyImmediate(go);
  }
}
