/*
 * Checks when the engine starts, resumes and tears down coroutine routines, and how its clocks
 * advance. Most tests start a routine on a host component, run a fixed number of frames and
 * compare "step@frame" marks with the frame each step belongs to. Time moves only through explicit
 * Frame calls, which makes those numbers exact. The last tests use no fixture and reset the engine
 * themselves.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "tests/engine/engine_fixture.h"

using namespace engine;
using enginetest::EngineTest;
using enginetest::Plain;

namespace {
// The least a routine can wait on: an object with IsDone(). It is awaited directly and through a
// shared pointer.
struct Request {
  bool done = false;
  bool IsDone() const { return done; }
};

class RoutinesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    host = GameObject::Create("host")->AddComponent<Plain>();
  }
  // Marks the frame a step happened in.
  void Mark(const std::string& what) { steps.push_back(what + "@" + std::to_string(Time::frameCount())); }
  Plain* host = nullptr;
  std::vector<std::string> steps;
};
using V = std::vector<std::string>;

// Sets a flag when destroyed: shows a routine frame was torn down.
struct Guard {
  bool* flag;
  // The guard lives in the coroutine frame, so this runs when the body ends or when a suspended
  // frame is destroyed. The flag it points to must outlive the routine.
  ~Guard() { *flag = true; }
};
}  // namespace

TEST_F(RoutinesTest, FirstSegmentRunsAtOnceAndEachWaitResumesInItsPhase) {
  eng().Frame();  // frame 1
  // The captures belong to the lambda object, not to the coroutine frame, so the lambda is kept in
  // a named variable that stays alive across every resume.
  auto body = [this]() -> Routine {
    Mark("start");
    co_await NextFrame{};
    Mark("next");
    co_await EndOfFrame{};
    Mark("eof");
    co_await NextFrame{};
    Mark("again");
  };
  host->StartRoutine(body());
  EXPECT_EQ(steps, (V{"start@1"}));
  eng().RunFrames(3);
  // EndOfFrame resumes within frame 2 itself, and the NextFrame awaited from there leads to frame
  // 3. Frame 4 adds nothing.
  EXPECT_EQ(steps, (V{"start@1", "next@2", "eof@2", "again@3"}));
}

TEST_F(RoutinesTest, RoutinesResumeAfterUpdateAndBeforeLateUpdate) {
  struct Order : Component {
    std::vector<std::string>* s;
    void Update() override { s->push_back("update"); }
    void LateUpdate() override { s->push_back("late"); }
  };
  auto* o = GameObject::Create("o")->AddComponent<Order>();
  o->s = &steps;
  eng().Frame();
  // Removes the "update" and "late" entries of the warm-up frame, leaving one frame's order to
  // compare.
  steps.clear();
  auto r = [this]() -> Routine {
    co_await NextFrame{};
    steps.push_back("routine");
  };
  o->StartRoutine(r());
  eng().Frame();
  EXPECT_EQ(steps, (V{"update", "routine", "late"}));
}

TEST_F(RoutinesTest, SecondsFollowScaledTimeAndRealtimeIgnoresScale) {
  Time::SetFrameTime(0.1f);
  Time::SetTimeScale(0.5f);
  auto scaled = [this]() -> Routine {
    co_await WaitForSeconds{0.5f};  // 10 frames of 0.05 s
    Mark("scaled");
  };
  auto real = [this]() -> Routine {
    co_await WaitForSecondsRealtime{0.5f};  // 5 frames of 0.1 s
    Mark("real");
  };
  host->StartRoutine(scaled());
  host->StartRoutine(real());
  eng().RunFrames(12);
  // Both routines start at frame 0, so the marks equal the number of frames waited. The two extra
  // frames show that neither step repeats.
  EXPECT_EQ(steps, (V{"real@5", "scaled@10"}));
}

TEST_F(RoutinesTest, WaitingOnAFinishedRequestCostsNoFrame) {
  eng().Frame();
  Request done{true}, later;
  auto r = [&]() -> Routine {
    // Already finished, so the routine does not suspend; it runs through the true condition as
    // well and first stops at the unfinished request, all inside StartRoutine.
    co_await done;
    Mark("done");
    co_await WaitUntil{[] { return true; }};
    Mark("until");
    co_await later;
    Mark("later");
  };
  host->StartRoutine(r());
  EXPECT_EQ(steps, (V{"done@1", "until@1"}));
  eng().RunFrames(2);
  // Set after frame 3, so the wait notices it when it is checked in frame 4.
  later.done = true;
  eng().Frame();
  EXPECT_EQ(steps, (V{"done@1", "until@1", "later@4"}));
}

TEST_F(RoutinesTest, WaitWhileAndSharedRequests) {
  auto req = std::make_shared<Request>();
  int n = 0;
  auto r = [&]() -> Routine {
    co_await WaitWhile{[&] { return n < 3; }};
    Mark("while");
    co_await req;
    Mark("req");
  };
  eng().Frame();
  host->StartRoutine(r());
  for (int i = 0; i < 5; ++i) {
    // n grows before each frame: it is 1 in frame 2, 2 in frame 3 and 3 in frame 4, where the wait
    // ends. The loop leaves off at frame 6, so the request finishes in frame 7.
    ++n;
    eng().Frame();
  }
  req->done = true;
  eng().Frame();
  EXPECT_EQ(steps, (V{"while@4", "req@7"}));
}

TEST_F(RoutinesTest, NestedRoutineRunsAtOnceAndCallerContinuesWhenItEnds) {
  eng().Frame();
  auto inner = [this]() -> Routine {
    Mark("inner-start");
    co_await NextFrame{};
    Mark("inner-end");
  };
  auto quick = [this]() -> Routine {
    Mark("quick");
    co_return;
  };
  auto outer = [&]() -> Routine {
    co_await inner();
    Mark("outer-after-inner");
    co_await quick();
    Mark("outer-after-quick");
  };
  auto h = host->StartRoutine(outer());
  EXPECT_EQ(steps, (V{"inner-start@1"}));
  EXPECT_FALSE(h.IsDone());
  eng().Frame();
  // The caller continues in the same frame in which the inner routine ends, and a nested routine
  // that never suspends costs no frame, so everything after the wait falls in frame 2.
  EXPECT_EQ(steps, (V{"inner-start@1", "inner-end@2", "outer-after-inner@2", "quick@2", "outer-after-quick@2"}));
  EXPECT_TRUE(h.IsDone());
}

TEST_F(RoutinesTest, StoppingTheOuterRoutineStopsTheOneItWaitsOn) {
  bool innerGone = false, outerGone = false;
  bool innerResumed = false;
  auto inner = [&]() -> Routine {
    Guard g{&innerGone};
    co_await NextFrame{};
    innerResumed = true;
  };
  auto outer = [&]() -> Routine {
    Guard g{&outerGone};
    co_await inner();
  };
  auto h = host->StartRoutine(outer());
  host->StopRoutine(h);
  // Both coroutine frames are destroyed before StopRoutine returns; no further frame is needed.
  EXPECT_TRUE(innerGone);
  EXPECT_TRUE(outerGone);
  eng().RunFrames(2);
  EXPECT_FALSE(innerResumed);
  EXPECT_TRUE(h.IsDone());
}

TEST_F(RoutinesTest, DisablingOrDestroyingTheComponentStopsItsRoutines) {
  bool aGone = false, bGone = false;
  // The flag is a parameter, which is copied into the coroutine frame, so one lambda without
  // captures can serve both routines.
  auto r = [](bool* flag) -> Routine {
    Guard g{flag};
    // The loop has no exit, so the guard can only fire when the frame is torn down from outside.
    for (;;) co_await NextFrame{};
  };
  auto* other = GameObject::Create("other")->AddComponent<Plain>();
  host->StartRoutine(r(&aGone));
  other->StartRoutine(r(&bGone));
  eng().Frame();
  host->set_enabled(false);
  EXPECT_TRUE(aGone);
  Object::Destroy(other->gameObject());
  // Destroy is deferred, so this routine lives until the frame ends, whereas disabling stopped the
  // other one at once.
  EXPECT_FALSE(bGone);
  eng().Frame();
  EXPECT_TRUE(bGone);
  EXPECT_EQ(eng().routineCount(), 0u);
}

TEST_F(RoutinesTest, ARoutineMayStopItself) {
  RoutineHandle self;
  bool after = false;
  auto r = [&]() -> Routine {
    // This wait is needed: the handle is assigned only after StartRoutine returns, and the first
    // segment runs before that.
    co_await NextFrame{};
    host->StopRoutine(self);
    co_await NextFrame{};
    after = true;
  };
  self = host->StartRoutine(r());
  eng().RunFrames(3);
  EXPECT_FALSE(after);
  EXPECT_TRUE(self.IsDone());
}

TEST_F(RoutinesTest, StartOnInactiveComponentRunsNothing) {
  host->gameObject()->SetActive(false);
  bool ran = false;
  auto r = [&]() -> Routine {
    ran = true;
    co_return;
  };
  LogCapture cap;
  auto h = host->StartRoutine(r());
  // Not even the first segment runs, and the returned handle already counts as done, so code
  // waiting on it would not hang.
  EXPECT_FALSE(ran);
  EXPECT_TRUE(h.IsDone());
  EXPECT_TRUE(cap.Contains(LogType::Warning, "inactive"));
}

TEST_F(RoutinesTest, ExceptionEndsTheRoutineAndReachesTheCallerOfANestedOne) {
  auto failing = []() -> Routine {
    // Suspending first makes the exception arise while the engine resumes the inner routine, so it
    // has to be carried to the caller's co_await.
    co_await NextFrame{};
    throw std::runtime_error("inner failed");
  };
  std::string caught;
  auto outer = [&]() -> Routine {
    try {
      co_await failing();
    } catch (const std::exception& e) {
      caught = e.what();
    }
    // Nothing awaits the outer routine, so this exception is logged and Frame() returns normally.
    throw std::runtime_error("outer failed");
  };
  LogCapture cap;
  auto h = host->StartRoutine(outer());
  eng().Frame();
  EXPECT_EQ(caught, "inner failed");
  EXPECT_TRUE(h.IsDone());
  EXPECT_TRUE(cap.Contains(LogType::Exception, "outer failed"));
}

TEST_F(RoutinesTest, WaitingOnAnotherRoutinesHandle) {
  auto slow = [this]() -> Routine {
    co_await NextFrame{};
    co_await NextFrame{};
    Mark("slow");
  };
  eng().Frame();
  auto h = host->StartRoutine(slow());
  auto waiter = [&]() -> Routine {
    co_await h;
    Mark("waiter");
  };
  // Started after the slow routine, which makes it check second and see the finish in frame 3
  // instead of one frame later.
  host->StartRoutine(waiter());
  eng().RunFrames(3);
  // The waiter checks after the slow routine in the same phase.
  EXPECT_EQ(steps, (V{"slow@3", "waiter@3"}));
}

TEST(TimeTest, DeterministicClockAndScale) {
  Engine::Reset();
  EXPECT_EQ(Time::frameCount(), 0);
  Engine::Get().Frame();
  EXPECT_EQ(Time::frameCount(), 1);
  EXPECT_FLOAT_EQ(Time::deltaTime(), 1.0f / 60);
  Time::SetTimeScale(2);
  Engine::Get().Frame();
  EXPECT_FLOAT_EQ(Time::deltaTime(), 2.0f / 60);
  EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 1.0f / 60);
  // Scaled time adds 1/60 and 2/60, while unscaled time adds 1/60 twice.
  EXPECT_FLOAT_EQ(Time::time(), 3.0f / 60);
  EXPECT_FLOAT_EQ(Time::unscaledTime(), 2.0f / 60);
  EXPECT_FLOAT_EQ(Time::realtimeSinceStartup(), 2.0f / 60);
  // A negative scale is clamped to zero, so time can stop but not run backwards.
  Time::SetTimeScale(-1);
  EXPECT_EQ(Time::timeScale(), 0);
  Engine::Reset();
  EXPECT_EQ(Time::frameCount(), 0);
  EXPECT_EQ(Time::timeScale(), 1);
}

TEST(TimeTest, PinnedClockAndZone) {
  Engine::Reset();
  auto t = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
  Clock::SetNow(t);
  Clock::SetUtcOffset(8 * 3600);
  EXPECT_EQ(Clock::Now(), t);
  Clock::Advance(std::chrono::seconds(5));
  EXPECT_EQ(Clock::Now(), t + std::chrono::seconds(5));
  EXPECT_EQ(Clock::UtcOffsetSeconds(t), 8 * 3600);
  Engine::Reset();
  // The reset also releases the pinned clock, so later tests do not inherit it.
  EXPECT_NE(Clock::Now(), t + std::chrono::seconds(5));
}
