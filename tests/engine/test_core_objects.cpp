/*
 * Exercises the engine's objects, components, messages, input and reset registry by building small
 * trees, advancing frames by hand and comparing the exact order in which hooks ran. Most tests
 * attach a Recorder, whose hooks append lines such as "a.Awake" to the vector the fixture lends
 * it, then drain that vector between steps. Nothing per-frame happens until Frame or RunFrames is
 * called, so what a test sets up before that call decides what the frame shows. Handles, not raw
 * pointers, are used to observe objects after they die.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/MessageRegistry.h"
#include "tests/engine/engine_fixture.h"

using namespace engine;
using enginetest::EngineTest;
using enginetest::Plain;
using enginetest::Recorder;

namespace {
// Lends its own log vector to Recorder through a static pointer, so there can be one active log at
// a time and entries from different objects land in one sequence. That shared sequence is what
// lets tests compare order across objects.
class ObjectsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Recorder::log = &log;
  }
  // The pointer is cleared after the base teardown, so a Recorder hook that runs during that
  // teardown still has a living vector to write to.
  void TearDown() override {
    EngineTest::TearDown();
    Recorder::log = nullptr;
  }
  // Moves the entries out and leaves the log empty, so an expectation covers just the hooks since
  // the previous call. Tests also call it and drop the result to discard setup noise such as Awake
  // and OnEnable.
  std::vector<std::string> Take() { return std::exchange(log, {}); }
  std::vector<std::string> log;
};
using V = std::vector<std::string>;
}  // namespace

TEST_F(ObjectsTest, HooksRunInOrderAcrossFrames) {
  auto* go = GameObject::Create("a");
  go->AddComponent<Recorder>();
  EXPECT_EQ(Take(), (V{"a.Awake", "a.OnEnable"}));
  eng().Frame();
  EXPECT_EQ(Take(), (V{"a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
  // With two fixed steps the next frame runs FixedUpdate twice and Update once; Start is absent
  // from it because it already ran in the first frame.
  Time::SetFixedStepsPerFrame(2);
  eng().Frame();
  EXPECT_EQ(Take(), (V{"a.FixedUpdate", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
}

TEST_F(ObjectsTest, BatchRunsEveryCreationHookBeforeAnyStart) {
  eng().BeginBatch();
  auto* a = GameObject::Create("a");
  a->AddComponent<Recorder>();
  auto* b = GameObject::Create("b", a);
  b->AddComponent<Recorder>();
  EXPECT_TRUE(Take().empty());
  eng().EndBatch();
  EXPECT_EQ(Take(), (V{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
  // Zero fixed steps keep FixedUpdate out of the expected list.
  Time::SetFixedStepsPerFrame(0);
  eng().Frame();
  // A phase finishes for both objects before the next begins: both Starts, then both Updates, then
  // both LateUpdates.
  EXPECT_EQ(Take(), (V{"a.Start", "b.Start", "a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate"}));
}

TEST_F(ObjectsTest, InactiveObjectDefersCreationAndActivationPropagates) {
  Time::SetFixedStepsPerFrame(0);
  auto* parent = GameObject::Create("p");
  // Has to come before the child gets its component: on an active object AddComponent runs Awake
  // and OnEnable at once.
  parent->SetActive(false);
  auto* child = GameObject::Create("c", parent);
  child->AddComponent<Recorder>();
  auto* hidden = GameObject::Create("h", parent);
  hidden->SetActive(false);
  hidden->AddComponent<Recorder>();
  eng().Frame();
  EXPECT_TRUE(Take().empty());
  parent->SetActive(true);
  EXPECT_EQ(Take(), (V{"c.Awake", "c.OnEnable"}));  // h stays inactive on its own
  parent->SetActive(false);
  EXPECT_EQ(Take(), (V{"c.OnDisable"}));
  // activeSelf is the object's own flag and stays true; activeInHierarchy also takes the ancestors
  // into account, so switching off p turns it false.
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
}

TEST_F(ObjectsTest, DestroyIsDeferredToEndOfFrameAndHandlesReadNull) {
  auto* root = GameObject::Create("root");
  auto* kid = GameObject::Create("kid", root);
  kid->AddComponent<Recorder>();
  Handle<GameObject> hr(root), hk(kid);
  Handle<Recorder> hc(kid->GetComponent<Recorder>());
  Time::SetFixedStepsPerFrame(0);
  // This frame uses up Start, so the list checked after the destroying frame begins with Update.
  eng().Frame();
  Take();
  Object::Destroy(root);
  EXPECT_TRUE(hr);  // still alive until the frame ends
  eng().Frame();
  // Destroy only marks the tree: the child still gets its Update and LateUpdate in this frame, and
  // the teardown hooks follow.
  EXPECT_EQ(Take(), (V{"kid.Update", "kid.LateUpdate", "kid.OnDisable", "kid.OnDestroy"}));
  EXPECT_FALSE(hr);
  EXPECT_FALSE(hk);
  EXPECT_FALSE(hc);
  EXPECT_TRUE(hc.destroyed());
  EXPECT_EQ(hc.get(), nullptr);
  // kid is a stale address by now. It may be asked about through IsAlive but must not be
  // dereferenced.
  EXPECT_FALSE(Object::IsAlive(kid));
  EXPECT_EQ(eng().objectCount(), 0u);
  eng().Frame();  // nothing left to call
  EXPECT_TRUE(Take().empty());
}

TEST_F(ObjectsTest, DestroyingAComponentLeavesTheObject) {
  auto* go = GameObject::Create("a");
  auto* r = go->AddComponent<Recorder>();
  go->AddComponent<Plain>();
  Take();
  Object::DestroyImmediate(r);
  EXPECT_EQ(Take(), (V{"a.OnDisable", "a.OnDestroy"}));
  EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
  EXPECT_NE(go->GetComponent<Plain>(), nullptr);
  // Finds the existing Plain instead of adding a second one, which the count of 1 on the next line
  // confirms.
  EXPECT_EQ(go->GetOrAddComponent<Plain>(), go->GetComponent<Plain>());
  EXPECT_EQ(go->GetComponents<Component>().size(), 1u);
}

TEST_F(ObjectsTest, FindByNameAndPathSkipsInactive) {
  auto* a = GameObject::Create("a");
  auto* b = GameObject::Create("b", a);
  auto* c = GameObject::Create("c", b);
  auto* other = GameObject::Create("b");
  EXPECT_EQ(GameObject::Find("a/b"), b);
  EXPECT_EQ(GameObject::Find("b/c"), c);
  EXPECT_EQ(GameObject::Find("/a/b/c"), c);
  // A leading slash anchors the path at a root. There is a root named b, but it has no child c,
  // and the b that has one sits under a.
  EXPECT_EQ(GameObject::Find("/b/c"), nullptr);
  EXPECT_EQ(GameObject::Find("b"), b);  // first in creation order
  EXPECT_EQ(a->FindChild("b/c"), c);
  EXPECT_EQ(b->path(), "a/b");
  a->SetActive(false);
  // The first b is now inactive through its parent, so the search moves on to the root of the same
  // name.
  EXPECT_EQ(GameObject::Find("b"), other);
  EXPECT_EQ(GameObject::Find("c"), nullptr);
  EXPECT_EQ(a->FindChild("b/c"), c);  // children are found while inactive
}

TEST_F(ObjectsTest, ComponentsInChildrenRespectIncludeInactive) {
  auto* a = GameObject::Create("a");
  a->AddComponent<Plain>();
  auto* b = GameObject::Create("b", a);
  b->AddComponent<Plain>();
  b->SetActive(false);
  EXPECT_EQ(a->GetComponentsInChildren<Plain>().size(), 1u);
  EXPECT_EQ(a->GetComponentsInChildren<Plain>(true).size(), 2u);
  // The search upwards starts at the object itself, and b being inactive does not hide its own
  // component.
  EXPECT_EQ(b->GetComponentInParent<Plain>(), b->GetComponent<Plain>());
}

TEST_F(ObjectsTest, SetParentRejectsCyclesAndMovesActivity) {
  auto* a = GameObject::Create("a");
  auto* b = GameObject::Create("b", a);
  LogCapture cap;
  // b is already a child of a, so this would close a loop. The call logs an error and leaves a as
  // a root.
  a->SetParent(b);
  EXPECT_EQ(a->parent(), nullptr);
  EXPECT_TRUE(cap.Contains(LogType::Error, "SetParent"));
  auto* off = GameObject::Create("off");
  off->SetActive(false);
  b->AddComponent<Recorder>();
  Take();
  // b itself stays switched on, but its new parent is off, so the move alone fires OnDisable.
  b->SetParent(off);
  EXPECT_EQ(Take(), (V{"b.OnDisable"}));
  EXPECT_TRUE(a->children().empty());
}

// A copy placed inside its own original is made once: it used to copy itself without end.
TEST_F(ObjectsTest, InstantiateIntoItsOwnTreeCopiesTheOriginalOnce) {
  // First pass puts the copy directly under the original, second pass under the original's child.
  for (int under = 0; under < 2; ++under) {
    auto* a = GameObject::Create("a");
    auto* b = GameObject::Create("b", a);
    GameObject* parent = under ? b : a;
    GameObject* copy = GameObject::Instantiate(a, parent);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->parent(), parent);
    EXPECT_EQ(copy->name(), "a(Clone)");
    ASSERT_EQ(copy->childCount(), 1);
    EXPECT_EQ(copy->GetChild(0)->name(), "b");
    // In the second pass the original b holds the copy itself; the copied b must still be a leaf.
    EXPECT_EQ(copy->GetChild(0)->childCount(), 0);
    // Under a the children are b and the copy, which makes 2; under b there is just the copy,
    // which makes 1.
    EXPECT_EQ(parent->childCount(), under ? 1 : 2);
  }
}

TEST_F(ObjectsTest, UnloadSceneKeepsSurvivors) {
  auto* keep = GameObject::Create("keep");
  auto* kid = GameObject::Create("kid", keep);
  // The call is made on a component of the child, yet the mark reaches the top of its tree, so
  // keep survives the unload as well.
  Object::DontDestroyOnLoad(kid->AddComponent<Plain>());  // marks the root
  auto* gone = GameObject::Create("gone");
  Handle<GameObject> hk(keep), hg(gone);
  eng().UnloadScene();
  EXPECT_TRUE(hk);
  EXPECT_FALSE(hg);
  EXPECT_TRUE(kid->dontDestroyOnLoad());
}

TEST_F(ObjectsTest, FocusPauseAndQuitReachComponentsInCreationOrder) {
  GameObject::Create("a")->AddComponent<Recorder>();
  GameObject::Create("b")->AddComponent<Recorder>();
  Take();
  eng().SendApplicationFocus(false);
  eng().SendApplicationPause(true);
  // One notification reaches both objects before the next is sent.
  EXPECT_EQ(Take(), (V{"a.Focus0", "b.Focus0", "a.Pause1", "b.Pause1"}));
  Application::Quit();
  eng().Frame();
  auto got = Take();
  ASSERT_GE(got.size(), 2u);
  // The quitting frame may log ordinary hooks first, so just the last two entries are compared.
  EXPECT_EQ((V{got[got.size() - 2], got.back()}), (V{"a.Quit", "b.Quit"}));
  EXPECT_TRUE(eng().stopped());
  eng().Frame();
  EXPECT_TRUE(Take().empty());
}

TEST_F(ObjectsTest, ExceptionInOneHookDoesNotStopTheOthers) {
  struct Thrower : Component {
    void Update() override { throw std::runtime_error("boom"); }
  };
  // Created before the Recorder so that its Update comes first; if the exception escaped the loop,
  // "a.Update" would be missing.
  GameObject::Create("t")->AddComponent<Thrower>();
  GameObject::Create("a")->AddComponent<Recorder>();
  LogCapture cap;
  eng().Frame();
  EXPECT_TRUE(cap.Contains(LogType::Exception, "boom"));
  auto got = Take();
  EXPECT_NE(std::find(got.begin(), got.end(), "a.Update"), got.end());
}

// Scripting runtimes may throw values that are not std::exception; the frame loop must survive them.
TEST_F(ObjectsTest, NonStandardExceptionsLeaveTheFrameLoopRunning) {
  struct ThrowOnDestroy : Component {
    void OnDestroy() override { throw 7; }
  };
  struct Waiter : Component {
    // False at the first check (no throw inside the routine body), throws when the engine checks it.
    Routine Wait() {
      // The counter lives in the closure: the first check sees 0 and returns false, the second
      // sees 1 and throws.
      co_await WaitUntil{[n = 0]() mutable -> bool {
        if (n++ > 0) throw 7;
        return false;
      }};
    }
  };
  // Each setup returns what must be gone after the frames (or nothing).
  struct Case {
    const char* what;
    std::function<Handle<Object>()> setup;
  } cases[] = {
      {"frame hook",
       [] {
         Engine::Get().AddFrameHook(FramePhase::Render, [] { throw 7; });
         // An empty handle reads as false, so the shared "doomed" check also holds for cases that
         // destroy nothing.
         return Handle<Object>();
       }},
      {"object destroy",
       [] {
         GameObject* go = GameObject::Create("d");
         go->AddComponent<ThrowOnDestroy>();
         Object::Destroy(go);
         // Taking the handle after Destroy works because the object lives on until the end of the
         // frame.
         return Handle<Object>(go);
       }},
      {"component destroy",
       [] {
         auto* c = GameObject::Create("d")->AddComponent<ThrowOnDestroy>();
         Object::Destroy(c);
         return Handle<Object>(c);
       }},
      {"wait condition",
       [] {
         auto* w = GameObject::Create("w")->AddComponent<Waiter>();
         w->StartRoutine(w->Wait());
         return Handle<Object>();
       }},
      {"end-of-frame work",
       [] {
         // The work is queued from inside a Render hook, so it is queued again, and throws again,
         // in every frame.
         Engine::Get().AddFrameHook(FramePhase::Render, [] { Engine::Get().AtEndOfFrame([] { throw 7; }); });
         return Handle<Object>();
       }},
  };
  for (auto& c : cases) {
    // Gives each case a fresh engine; otherwise the throwing frame hooks of one case would carry
    // over into the next.
    Engine::Reset();
    GameObject::Create("a")->AddComponent<Recorder>();
    // Drops the creation hooks and whatever the previous case left in the log, so the count of
    // "a.Update" below starts from zero.
    Take();
    Handle<Object> doomed = c.setup();
    LogCapture cap;
    int before = Time::frameCount();
    eng().RunFrames(3);
    EXPECT_EQ(Time::frameCount(), before + 3) << c.what;
    EXPECT_EQ(std::count(log.begin(), log.end(), "a.Update"), 3) << c.what;
    EXPECT_FALSE(cap.lines(LogType::Exception).empty()) << c.what;
    EXPECT_FALSE(doomed) << c.what;
    // A routine whose condition threw is removed, not checked again in later frames.
    EXPECT_EQ(eng().routineCount(), 0u) << c.what;
  }
}

// Messages by name.
namespace {
class Receiver : public Component {
 public:
  std::vector<std::string> got;
  void OnLogin(const std::string& arg) { got.push_back("login:" + arg); }
  void Ping() { got.push_back("ping"); }
  // Left out of the registration below on purpose: sending this name must end in a warning, not a
  // call.
  void Secret(const std::string&) { got.push_back("secret"); }
};
// Its static instance registers the names before main runs, so they are known to every test. The
// two entries cover a method with a string argument and one without.
struct RegisterReceiver {
  RegisterReceiver() {
    MessageRegistry::Register<Receiver>("OnLogin", &Receiver::OnLogin);
    MessageRegistry::Register<Receiver>("Ping", &Receiver::Ping);
  }
} registerReceiver;
}  // namespace

TEST_F(ObjectsTest, SendMessageReachesOnlyRegisteredMethodsOnTheMainThreadNextFrame) {
  auto* go = GameObject::Create("SDKCallBack");
  auto* r = go->AddComponent<Receiver>();
  go->AddComponent<Plain>();
  std::thread t([] { Engine::Get().SendMessage("SDKCallBack", "OnLogin", "ok"); });
  // Joining first guarantees that the message is queued before the frame that should deliver it.
  t.join();
  eng().SendMessage("SDKCallBack", "Secret", "x");
  eng().SendMessage("Nobody", "Ping", "");
  EXPECT_TRUE(r->got.empty());
  LogCapture cap;
  eng().Frame();
  EXPECT_EQ(r->got, (V{"login:ok"}));
  EXPECT_TRUE(cap.Contains(LogType::Warning, "Secret has no receiver"));
  EXPECT_TRUE(cap.Contains(LogType::Warning, "Nobody not found"));
  // Sending on the object itself needs no frame and answers with a number: 1 for the registered
  // name, 0 for the unknown one.
  EXPECT_EQ(go->SendMessage("Ping"), 1);
  EXPECT_EQ(go->SendMessage("Unknown"), 0);
}

TEST_F(ObjectsTest, PostFromThreadsRunsAtTheNextFrameInOrder) {
  std::vector<int> seen;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &seen] {
      // The value encodes its origin: thread 2, step 37 gives 2037, which divides back into 2 and
      // 37. The vector needs no lock because the threads only post; the push_back calls run inside
      // Frame.
      for (int i = 0; i < 100; ++i) Engine::Get().Post([t, i, &seen] { seen.push_back(t * 1000 + i); });
    });
  for (auto& th : threads) th.join();
  EXPECT_TRUE(seen.empty());
  bool nestedRan = false;
  // Work posted by posted work waits for the following frame, so a task that keeps reposting
  // itself cannot hold up the current one.
  eng().Post([&] { eng().Post([&] { nestedRan = true; }); });
  eng().Frame();
  ASSERT_EQ(seen.size(), 400u);
  // Starts at -1 so that a thread's first step, 0, already counts as larger. How the threads
  // interleave is left open.
  int last[4] = {-1, -1, -1, -1};
  for (int v : seen) {
    EXPECT_GT(v % 1000, last[v / 1000]);  // per-thread order kept
    last[v / 1000] = v % 1000;
  }
  EXPECT_FALSE(nestedRan);
  eng().Frame();
  EXPECT_TRUE(nestedRan);
}

TEST_F(ObjectsTest, BackKeyIsDownForExactlyOneFrame) {
  struct KeyWatch : Component {
    std::vector<int> frames;
    void Update() override {
      if (Input::GetKeyDown(KeyCode::Escape)) frames.push_back(Time::frameCount());
    }
  };
  auto* w = GameObject::Create("w")->AddComponent<KeyWatch>();
  eng().Frame();
  Input::InjectKeyDown(KeyCode::Escape);
  eng().RunFrames(3);
  // The first Frame is number 1. The key injected after it shows in frame 2 and is gone in 3 and
  // 4.
  EXPECT_EQ(w->frames, (std::vector<int>{2}));
}

TEST_F(ObjectsTest, FrameHooksRunInTheirPhaseAndResetDropsTemporaryOnes) {
  std::vector<std::string> order;
  struct U : Component {
    // Has no initial value, so it must be set before the first frame runs Update.
    std::vector<std::string>* o;
    void Update() override { o->push_back("update"); }
    void LateUpdate() override { o->push_back("late"); }
  };
  GameObject::Create("u")->AddComponent<U>()->o = &order;
  // The hooks are added in the reverse of the order they should run in, so the result can come
  // only from their phases.
  eng().AddFrameHook(FramePhase::Gui, [&] { order.push_back("gui"); });
  eng().AddFrameHook(FramePhase::Render, [&] { order.push_back("render"); });
  eng().AddFrameHook(FramePhase::EarlyUpdate, [&] { order.push_back("early"); });
  eng().Post([&] { order.push_back("post"); });
  eng().Frame();
  EXPECT_EQ(order, (V{"post", "early", "update", "late", "render", "gui"}));
  // Drops the object along with the hooks, which hold references to the local vector and must not
  // outlive this test.
  Engine::Reset();
  order.clear();
  eng().Frame();
  EXPECT_TRUE(order.empty());
}

// Registered resets run at every Reset in their order (folders that build on others first, the
// engine's last), by name within one order; a name registered again is replaced, not doubled.
TEST_F(ObjectsTest, RegisteredResetsRunInTheirOrderAndByName) {
  // Static because the registered resets outlive the test body and write to it without capturing
  // it.
  static std::vector<std::string> ran;
  ran.clear();
  using O = Engine::ResetOrder;
  Engine::OnReset(O::Engine, "test.z-engine", [] { ran.push_back("engine"); });
  Engine::OnReset(O::App, "test.b", [] { ran.push_back("app b"); });
  Engine::OnReset(O::App, "test.a", [] { ran.push_back("app a"); });
  Engine::OnReset(O::Tools, "test.tools", [] { ran.push_back("tools old"); });
  Engine::OnReset(O::Tools, "test.tools", [] { ran.push_back("tools"); });
  Engine::OnReset(O::Hud, "test.hud", [] {
    ran.push_back("hud");
    throw 7;  // logged; the others still run
  });
  LogCapture cap;
  Engine::Reset();
  // Registration order does not count: "engine" was added first but runs last, "app b" was added
  // before "app a" but follows it by name, and "tools old" was replaced.
  EXPECT_EQ(ran, (std::vector<std::string>{"tools", "hud", "app a", "app b", "engine"}));
  EXPECT_TRUE(cap.Contains(LogType::Exception, "reset of test.hud: unknown exception"));
  ran.clear();
  Engine::Reset();
  // A reset that threw stays registered, so the second run again records five entries.
  EXPECT_EQ(ran.size(), 5u);
  // Registrations stay for the process: the other tests get quiet ones.
  for (auto [order, name] : {std::pair{O::Engine, "test.z-engine"},
                             {O::App, "test.b"},
                             {O::App, "test.a"},
                             {O::Tools, "test.tools"},
                             {O::Hud, "test.hud"}})
    Engine::OnReset(order, name, [] {});
}
