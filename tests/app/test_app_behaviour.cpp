#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/AppBehaviour.h"
#include "app/Events.h"
#include "engine/core/Log.h"
#include "tests/app/app_fixture.h"

using namespace emberlyn;
using apptest::AppTest;
using engine::LogCapture;
using engine::LogType;

namespace {
class AppBehaviourTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    app = CreateApp();
    eng().Frame();  // start hook
  }
  AppBehaviour* app = nullptr;
};
}  // namespace

TEST_F(AppBehaviourTest, DrainFlipsOnlyWhenTheQueueHoldsActions) {
  EXPECT_EQ(app->activeQueue(), 0);
  eng().Frame();
  EXPECT_EQ(app->activeQueue(), 0);
  std::vector<int> ran;
  AppBehaviour::QueueAction([&] { ran.push_back(1); });
  AppBehaviour::QueueAction(nullptr);  // skipped
  AppBehaviour::QueueAction([&] { ran.push_back(2); });
  eng().Frame();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  // The drain moved the index from 0 to 1. The following empty frame must leave it at 1, where a
  // flip on every frame would bring back 0.
  EXPECT_EQ(app->activeQueue(), 1);
  eng().Frame();
  EXPECT_EQ(app->activeQueue(), 1);
}

TEST_F(AppBehaviourTest, AnActionPostedDuringTheDrainRunsNextFrame) {
  std::vector<std::string> ran;
  AppBehaviour::QueueAction([&] {
    ran.push_back("first");
    // Posted while the batch is running, so it has to wait for the next frame. If it joined the
    // current batch, an action that posts itself again would never let the frame end.
    AppBehaviour::QueueAction([&] { ran.push_back("second"); });
  });
  eng().Frame();
  EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
  eng().Frame();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
}

TEST_F(AppBehaviourTest, AThrowingActionIsLoggedAndTheBatchGoesOn) {
  std::vector<int> ran;
  AppBehaviour::QueueAction([&] { ran.push_back(1); });
  AppBehaviour::QueueAction([] { throw std::runtime_error("bad action"); });
  AppBehaviour::QueueAction([&] { ran.push_back(3); });
  // In place before the frame, so that it sees the exception being logged.
  LogCapture cap;
  eng().Frame();
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));
  EXPECT_TRUE(cap.Contains(LogType::Exception, "bad action"));
  // Nothing is replayed or lost at the next swap.
  AppBehaviour::QueueAction([&] { ran.push_back(4); });
  eng().Frame();
  // A second frame gives the other queue its turn. Had the failed batch been left there, 1 or 3
  // would appear again.
  eng().Frame();
  EXPECT_EQ(ran, (std::vector<int>{1, 3, 4}));
}

TEST_F(AppBehaviourTest, ACallbackThatDestroysTheApplicationObjectAtOnceIsSafe) {
  // From a queued action: the rest of the batch still runs.
  std::vector<int> ran;
  // The object destroyed here is the one whose queue is being drained. Seeing 2 afterwards shows
  // that the batch does not depend on the object staying alive.
  AppBehaviour::QueueAction([&] {
    engine::Object::DestroyImmediate(app->gameObject());
    ran.push_back(1);
  });
  AppBehaviour::QueueAction([&] { ran.push_back(2); });
  eng().Frame();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(AppBehaviour::Instance(), nullptr);

  // From an update action, with the back key down and an action queued in the same frame.
  app = CreateApp("Again");
  eng().Frame();
  // Once this action has destroyed the object, the rest of its work in that frame must be dropped:
  // neither the 3 of the key listener nor the 4 of the queued action may show up.
  AppBehaviour::BindUpdateAction(Action([&] { engine::Object::DestroyImmediate(app->gameObject()); }));
  AppBehaviour::AddEscapeKeyDownListener(Action([&] { ran.push_back(3); }));
  AppBehaviour::QueueAction([&] { ran.push_back(4); });
  engine::Input::InjectKeyDown(engine::KeyCode::Escape);
  eng().Frame();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(AppBehaviour::Instance(), nullptr);
}

TEST_F(AppBehaviourTest, PostsFromSeveralThreadsRunInPostingOrderNextFrame) {
  // Each value packs thread and index as t * 10000 + i, so 30007 is index 7 of thread 3.
  // kPerThread must not exceed 10000, or the indices would spill into the next thread's range.
  constexpr int kThreads = 6, kPerThread = 500;
  std::vector<int> seen;
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // t and i are copied because the action runs later, when the loop has moved on. seen needs
      // no lock, as actions run inside Frame and only the test's own thread calls that.
      for (int i = 0; i < kPerThread; ++i) AppBehaviour::QueueAction([&seen, t, i] { seen.push_back(t * 10000 + i); });
      ++finished;
    });
  // Frames run while the threads post: every action runs exactly once, per-thread order kept.
  while (finished < kThreads) eng().Frame();
  for (auto& th : threads) th.join();
  // Picks up posts that arrived after the last frame of the loop above.
  eng().RunFrames(2);
  ASSERT_EQ(seen.size(), static_cast<size_t>(kThreads * kPerThread));
  // Starts at -1 so that index 0 passes the strict comparison.
  std::vector<int> last(kThreads, -1);
  for (int v : seen) {
    // Strictly rising indices rule out repeats as well as reordering. With the total of 3000
    // already checked, each action must have run exactly once.
    ASSERT_GT(v % 10000, last[v / 10000]);
    last[v / 10000] = v % 10000;
  }
}

TEST_F(AppBehaviourTest, UpdateActionsBindTwiceRunTwiceAndIgnoreNull) {
  int n = 0;
  Action tick([&] { ++n; });
  AppBehaviour::BindUpdateAction(Action());
  // Taken after the empty action was bound, so the final comparison concerns the two tick bindings
  // alone.
  size_t before = app->updateActionCount();
  AppBehaviour::BindUpdateAction(tick);
  AppBehaviour::BindUpdateAction(tick);
  eng().Frame();
  EXPECT_EQ(n, 2);
  // Removes one of the two bindings, not both: the next frame raises n from 2 to 3, and after the
  // second unbind it stays there.
  AppBehaviour::UnbindUpdateAction(tick);
  eng().Frame();
  EXPECT_EQ(n, 3);
  AppBehaviour::UnbindUpdateAction(tick);
  eng().Frame();
  EXPECT_EQ(n, 3);
  EXPECT_EQ(app->updateActionCount(), before);
}

TEST_F(AppBehaviourTest, BackKeyFocusAndPauseListeners) {
  std::vector<std::string> got;
  Action back([&] { got.push_back("back"); });
  AppBehaviour::BoolCallback focus([&](bool f) { got.push_back(f ? "focus" : "blur"); });
  AppBehaviour::BoolCallback pause([&](bool p) { got.push_back(p ? "pause" : "resume"); });
  AppBehaviour::AddEscapeKeyDownListener(back);
  AppBehaviour::AddAppFocusListener(focus);
  AppBehaviour::AddAppPauseListener(pause);
  eng().Frame();
  engine::Input::InjectKeyDown(engine::KeyCode::Escape);
  // Two frames for one key press: "back" must be recorded once, so the press may not carry over
  // into the second frame.
  eng().RunFrames(2);
  eng().SendApplicationFocus(false);
  eng().SendApplicationPause(true);
  // Removed between pause and resume, which is why "resume" is missing from the expected list.
  AppBehaviour::RemoveAppPauseListenerr(pause);
  eng().SendApplicationPause(false);
  EXPECT_EQ(got, (std::vector<std::string>{"back", "blur", "pause"}));
}

TEST_F(AppBehaviourTest, QuitTellsListenersBeforeClearingTheInstanceAndShuttingDown) {
  std::vector<std::string> order;
  AppBehaviour::AddQuitAppListener(
      Action([&] { order.push_back(AppBehaviour::Instance() ? "listener+app" : "listener"); }));
  AppMgr::EventManager()->AddListener(Events::ApplicationQuit, EventHandler([&](const EventPtr&) {
                                        order.push_back(AppBehaviour::Instance() ? "dispose+app" : "dispose");
                                      }));
  eng().Quit();
  EXPECT_EQ(order, (std::vector<std::string>{"listener+app", "dispose"}));
  EXPECT_EQ(AppBehaviour::Instance(), nullptr);
  EXPECT_FALSE(AppMgr::started());
}

TEST_F(AppBehaviourTest, QueueActionWithoutALiveInstanceDropsWithAWarning) {
  eng().Quit();
  LogCapture cap;
  bool ran = false;
  std::thread t([&] { EXPECT_FALSE(AppBehaviour::QueueAction([&] { ran = true; })); });
  // Joining before the checks makes it certain that the other thread has finished with ran and the
  // log.
  t.join();
  EXPECT_TRUE(cap.Contains(LogType::Warning, "QueueAction"));
  EXPECT_FALSE(ran);
  // Listener operations are silent no-ops now.
  AppBehaviour::BindUpdateAction(Action([&] { ran = true; }));
  EXPECT_FALSE(ran);
}

TEST_F(AppBehaviourTest, ASecondApplicationObjectRemovesItself) {
  auto* second = CreateApp("Second");
  // The handle is taken while the object is alive. After the frame second may dangle, but the
  // handle can still be tested and is false once the object is gone.
  engine::Handle<engine::GameObject> h(second->gameObject());
  eng().Frame();
  EXPECT_FALSE(h);
  EXPECT_EQ(AppBehaviour::Instance(), app);
  EXPECT_TRUE(app->gameObject()->dontDestroyOnLoad());
}

TEST_F(AppBehaviourTest, GlobalRoutinesRunOnTheApplicationObject) {
  int steps = 0;
  // The lambda needs a name: a coroutine reaches its captures through the closure object, which
  // must therefore outlive the suspended routine.
  auto r = [&]() -> engine::Routine {
    ++steps;
    co_await engine::NextFrame{};
    ++steps;
  };
  auto h = AppBehaviour::StartRoutineGlobal(r());
  // The routine runs up to its first co_await inside the start call, before any frame.
  EXPECT_EQ(steps, 1);
  eng().Frame();
  EXPECT_EQ(steps, 2);
  EXPECT_TRUE(h.IsDone());
}

TEST_F(AppTest, ListenersAddedBeforeTheInstanceExistAreNeverCalled) {
  int n = 0;
  AppBehaviour::AddEscapeKeyDownListener(Action([&] { ++n; }));
  AppBehaviour::BindUpdateAction(Action([&] { ++n; }));
  EXPECT_FALSE(AppBehaviour::StartRoutineGlobal([&]() -> engine::Routine {
                 ++n;
                 co_return;
               }())
                   .valid());
  LogCapture cap;
  EXPECT_FALSE(AppBehaviour::QueueAction([&] { ++n; }));
  CreateApp();
  engine::Input::InjectKeyDown(engine::KeyCode::Escape);
  // Enough frames for the start hook and an update after it. n staying 0 shows that the earlier
  // calls were dropped and not kept for the new instance.
  eng().RunFrames(2);
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(engine::Application::runInBackground);
}
