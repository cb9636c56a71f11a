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

// A disable hook that destroys objects at once, while the engine walks the tree it belongs to (a
// deactivation or a destroy): the walk goes on over live memory and every hook runs once.
namespace {
std::vector<std::string> gHooks;
int gDeleted = 0;

class Noter : public Component {
 public:
  ~Noter() override { ++gDeleted; }
  // What the disable hook destroys at once (null: nothing).
  Handle<Object> killOnDisable;
  void OnDisable() override {
    gHooks.push_back(gameObject()->name() + ".OnDisable");
    if (Object* o = killOnDisable.get()) Object::DestroyImmediate(o);
  }
  void OnDestroy() override { gHooks.push_back(gameObject()->name() + ".OnDestroy"); }
};
}  // namespace

TEST_F(EngineTest, ADisableHookThatDestroysAtOnceLeavesTheWalkOnLiveMemory) {
  using Hooks = std::vector<std::string>;
  struct Case {
    const char* what;
    // Sets up parent p (with child c, grandchild g, each with a Noter) and does what triggers the
    // disable hooks.
    std::function<void(GameObject* p, GameObject* c, GameObject* g)> act;
    Hooks expect;
  };
  auto noter = [](GameObject* o) { return o->GetComponent<Noter>(); };
  const Case cases[] = {
      {"deactivating an object whose hook destroys it",
       [&](GameObject* p, GameObject*, GameObject*) {
         noter(p)->killOnDisable = p;
         p->SetActive(false);
       },
       {"p.OnDisable", "c.OnDisable", "g.OnDisable", "p.OnDestroy", "c.OnDestroy", "g.OnDestroy"}},
      {"deactivating the parent of a child whose hook destroys the parent",
       [&](GameObject* p, GameObject* c, GameObject*) {
         noter(c)->killOnDisable = p;
         p->SetActive(false);
       },
       {"p.OnDisable", "c.OnDisable", "g.OnDisable", "p.OnDestroy", "c.OnDestroy", "g.OnDestroy"}},
      {"destroying a component whose hook destroys its object",
       [&](GameObject* p, GameObject*, GameObject*) {
         noter(p)->killOnDisable = p;
         Object::DestroyImmediate(noter(p));
       },
       {"p.OnDisable", "c.OnDisable", "g.OnDisable", "p.OnDestroy", "c.OnDestroy", "g.OnDestroy"}},
      {"destroying an object whose hook destroys it again",
       [&](GameObject* p, GameObject*, GameObject*) {
         noter(p)->killOnDisable = p;
         Object::DestroyImmediate(p);
       },
       {"p.OnDisable", "c.OnDisable", "g.OnDisable", "p.OnDestroy", "c.OnDestroy", "g.OnDestroy"}},
      {"destroying an object whose hook destroys a child",
       [&](GameObject* p, GameObject* c, GameObject*) {
         noter(p)->killOnDisable = c;
         Object::DestroyImmediate(p);
       },
       {"p.OnDisable", "c.OnDisable", "g.OnDisable", "c.OnDestroy", "g.OnDestroy", "p.OnDestroy"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    gHooks.clear();
    gDeleted = 0;
    GameObject* p = GameObject::Create("p");
    GameObject* c = GameObject::Create("c", p);
    GameObject* g = GameObject::Create("g", c);
    for (GameObject* o : {p, c, g}) o->AddComponent<Noter>();
    Handle<GameObject> hp(p), hc(c), hg(g);
    k.act(p, c, g);
    EXPECT_EQ(gHooks, k.expect);
    EXPECT_FALSE(hp);
    EXPECT_FALSE(hc);
    EXPECT_FALSE(hg);
    EXPECT_EQ(gDeleted, 3);
    EXPECT_EQ(eng().objectCount(), 0u);
    eng().Frame();
  }
}
