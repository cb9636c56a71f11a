#include <gtest/gtest.h>

#include "app/AppConst.h"
#include "engine/core/Time.h"

#include <chrono>
#include <set>
#include <thread>

#include "app/EventManager.h"
#include "app/Events.h"
#include "engine/core/Log.h"
#include "tests/app/app_fixture.h"

using namespace emberlyn;
using engine::LogCapture;
using engine::LogType;

namespace {
// The expected log texts below spell this id out as 2529777702, so pointing kA at another event
// means changing those strings too.
constexpr uint32_t kA = Events::UpdateSuccess;
constexpr uint32_t kB = Events::StartApp;

EventPtr Simple(uint32_t id) { return std::make_shared<SimpleEventData>(id, 0); }

class EventManagerTest : public apptest::AppTest {
 protected:
  // A handler that records "<id>" per event it sees.
  EventHandler Recording() {
    // The lambda captures the fixture, so the handler must not be called after the test object is
    // gone. Each call builds a new handler object.
    return EventHandler([this](const EventPtr& e) { seen.push_back(e->GetEventType()); });
  }
  EventManager mgr;
  std::vector<uint32_t> seen;
};
}  // namespace

TEST_F(EventManagerTest, UpdateOnEmptyQueueDoesNotSwitch) {
  // True means nothing was left undelivered, which also holds for an empty queue.
  EXPECT_TRUE(mgr.Update(20));
  EXPECT_EQ(mgr.activeQueue(), 0);
}

TEST_F(EventManagerTest, UnlimitedBudgetDispatchesEverythingQueuedBeforeTheCall) {
  mgr.AddListener(kA, Recording());
  bool requeued = false;
  mgr.AddListener(kB, EventHandler([&](const EventPtr&) {
                    if (!requeued) {
                      requeued = true;
                      mgr.QueueSimpleEvent(kA);  // waits for the next call
                    }
                  }));
  mgr.QueueEvent(Simple(kA));
  mgr.QueueEvent(Simple(kB));
  mgr.QueueEvent(Simple(kA));
  EXPECT_TRUE(mgr.Update(0));
  EXPECT_EQ(seen, (std::vector<uint32_t>{kA, kA}));
  EXPECT_EQ(mgr.queuedCount(), 1u);
  EXPECT_TRUE(mgr.Update(0));
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(EventManagerTest, BudgetCarriesTheRestOverAheadOfNewEvents) {
  constexpr uint32_t kSlow = Events::UpdateFail;
  mgr.AddListener(kA, Recording());
  mgr.AddListener(kB, Recording());
  mgr.AddListener(kSlow, EventHandler([&](const EventPtr& e) {
                    seen.push_back(e->GetEventType());
                    mgr.QueueEvent(Simple(kB));            // queued during dispatch
                    engine::Time::AdvanceRealtime(0.003);  // the budget runs on the engine clock
                  }));
  mgr.QueueEvent(Simple(kSlow));
  mgr.QueueEvent(Simple(kA));
  mgr.QueueEvent(std::make_shared<ErrorEvent>("x", kA));
  EXPECT_FALSE(mgr.Update(1));
  EXPECT_EQ(seen, (std::vector<uint32_t>{kSlow}));
  EXPECT_EQ(mgr.queuedCount(), 3u);
  EXPECT_TRUE(mgr.Update(0));
  EXPECT_EQ(seen, (std::vector<uint32_t>{kSlow, kA, kA, kB}));
}

TEST_F(EventManagerTest, TheFrameBudgetIsMeasuredOnTheEngineClock) {
  // Each handler takes 8 ms of engine time: a 20 ms budget delivers three a call.
  mgr.AddListener(kA, EventHandler([&](const EventPtr& e) {
                    seen.push_back(e->GetEventType());
                    engine::Time::AdvanceRealtime(0.008);
                  }));
  for (int i = 0; i < 5; ++i) mgr.QueueEvent(Simple(kA));
  EXPECT_FALSE(mgr.Update(AppConst::EventMaxTime));
  EXPECT_EQ(3u, seen.size());
  EXPECT_TRUE(mgr.Update(AppConst::EventMaxTime));
  EXPECT_EQ(5u, seen.size());
}

TEST_F(EventManagerTest, AHandlerRunningUpdateItselfLosesNoEventOfTheOuterCall) {
  mgr.AddListener(kA, Recording());
  bool nested = false;
  mgr.AddListener(kB, EventHandler([&](const EventPtr&) {
                    if (nested) return;
                    nested = true;
                    mgr.QueueEvent(Simple(kA));
                    mgr.Update(0);
                  }));
  mgr.QueueEvent(Simple(kB));
  mgr.QueueEvent(Simple(kA));  // still undelivered when the handler runs Update
  EXPECT_TRUE(mgr.Update(0));
  EXPECT_EQ(seen, (std::vector<uint32_t>{kA, kA}));
  EXPECT_EQ(mgr.queuedCount(), 0u);
}

TEST_F(EventManagerTest, QueueingWithoutListenersAndListenersRemovedLater) {
  LogCapture cap;
  EXPECT_FALSE(mgr.QueueSimpleEvent(kA));
  EXPECT_TRUE(cap.Contains(LogType::Error, "SkipEvent No One is listening this Event:2529777702"));
  EXPECT_FALSE(mgr.QueueEvent(nullptr));
  EXPECT_TRUE(cap.Contains(LogType::Error, "Invalid event in QueueEvent()"));
  auto h = Recording();
  mgr.AddListener(kA, h);
  EXPECT_TRUE(mgr.QueueSimpleEvent(kA));
  mgr.RemoveListener(kA, h);
  // Clears the errors provoked above, so that the zero count below speaks for Update alone.
  cap.Clear();
  EXPECT_TRUE(mgr.Update(0));
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(cap.size(), 0u);  // dropped silently
}

TEST_F(EventManagerTest, AddingTheSameHandlerTwiceIsRefusedButEqualCopiesAreNot) {
  struct Target {
    int n = 0;
    void On(const EventPtr&) { ++n; }
  } target;
  auto h1 = EventHandler::Bind(&target, &Target::On);
  auto h2 = EventHandler::Bind(&target, &Target::On);  // another handler object, same function
  LogCapture cap;
  EXPECT_TRUE(mgr.AddListener(kA, h1));
  // Adding is refused by handler identity, while removal goes by equality. That is why h2 is
  // accepted although it binds the same target and function as h1.
  EXPECT_FALSE(mgr.AddListener(kA, h1));
  EXPECT_TRUE(cap.Contains(LogType::Warning, "AddListener-Repeat Event Handler On Event:2529777702,Handler:"));
  EXPECT_TRUE(mgr.AddListener(kA, h2));
  mgr.TriggerEvent(Simple(kA));
  EXPECT_EQ(target.n, 2);
  // Removal compares target and function: one remove takes the latest equal one.
  mgr.RemoveListener(kA, EventHandler::Bind(&target, &Target::On));
  mgr.TriggerEvent(Simple(kA));
  // One of the two equal handlers is left, so the second trigger adds one call to the earlier two.
  EXPECT_EQ(target.n, 3);
}

// The result of RemoveListener tells whether the id is known, not whether a handler was removed.
// An id stays known after its last handler has gone, although IsListened then reports false.
TEST_F(EventManagerTest, RemoveListenerOnUnknownAndKnownIds) {
  LogCapture cap;
  EXPECT_FALSE(mgr.RemoveListener(kA, Recording()));
  EXPECT_TRUE(cap.Contains(LogType::Warning, "RemoveListener-No this Event:2529777702"));
  auto h = Recording();
  mgr.AddListener(kB, h);
  mgr.RemoveListener(kB, h);
  EXPECT_TRUE(mgr.RemoveListener(kB, Recording()));  // id known, handler absent
  EXPECT_FALSE(mgr.IsListened(kB));
}

TEST_F(EventManagerTest, AbortEventRemovesTheEarliestOrAllOfType) {
  mgr.AddListener(kA, Recording());
  mgr.AddListener(kB, Recording());
  EXPECT_FALSE(mgr.AbortEvent(Events::GameInited, true));
  for (uint32_t id : {kA, kB, kA, kA}) mgr.QueueEvent(Simple(id));
  // With false only the first match goes: A B A A becomes B A A. With true, further down, A B A
  // becomes B.
  EXPECT_TRUE(mgr.AbortEvent(kA, false));
  EXPECT_EQ(mgr.queuedCount(), 3u);
  mgr.Update(0);
  EXPECT_EQ(seen, (std::vector<uint32_t>{kB, kA, kA}));
  seen.clear();
  for (uint32_t id : {kA, kB, kA}) mgr.QueueEvent(Simple(id));
  EXPECT_TRUE(mgr.AbortEvent(kA, true));
  mgr.Update(0);
  EXPECT_EQ(seen, (std::vector<uint32_t>{kB}));
}

TEST_F(EventManagerTest, TriggerDeliversAtOnceAndAThrowingHandlerDoesNotStopTheRest) {
  LogCapture cap;
  EXPECT_FALSE(mgr.TriggerEvent(nullptr));
  EXPECT_TRUE(cap.Contains(LogType::Error, "Invalid event in TriggerEvent()"));
  EXPECT_FALSE(mgr.TriggerEvent(Simple(kA)));
  EXPECT_TRUE(cap.Contains(LogType::Log, "TriggerEvent-No One is listening this Event:2529777702"));
  // The throwing handler is added before the recording one, so an entry in seen proves that
  // delivery went on past the exception.
  mgr.AddListener(kA, EventHandler([](const EventPtr&) { throw std::runtime_error("handler broke"); }));
  mgr.AddListener(kA, Recording());
  EXPECT_TRUE(mgr.TriggerEvent(Simple(kA)));
  EXPECT_EQ(seen.size(), 1u);
  // The same in a queued dispatch: the rest of the batch is delivered.
  mgr.QueueEvent(Simple(kA));
  mgr.QueueEvent(Simple(kA));
  EXPECT_TRUE(mgr.Update(0));
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_TRUE(cap.Contains(LogType::Exception, "handler broke"));
}

TEST_F(EventManagerTest, EventRecords) {
  SimpleEventData s(3275807452u, 12.5);
  EXPECT_EQ(s.GetEventName(), "SimpleEvent_Type:3275807452");
  auto copy = s.DeepCopy();
  EXPECT_EQ(copy->GetEventType(), 3275807452u);
  EXPECT_EQ(copy->GetTimeStamp(), 0);
  ErrorEvent err("key.UI_AssetManifestError", Events::AssetManifestError);
  EXPECT_EQ(err.GetEventName(), "NullEvent");
  EXPECT_EQ(err.DeepCopy(), nullptr);
  EXPECT_EQ(err.GetTimeStamp(), 0);
  engine::Clock::SetNow(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
  ProgressEvent p(3, 10, Events::UpdateProgress);
  EXPECT_DOUBLE_EQ(p.GetTimeStamp(), 1700000000.0);
  EXPECT_EQ(DoScriptEvent("x").GetEventType(), Events::DoScript);
  std::set<uint32_t> ids{
      Events::ExtractStart,   Events::ExtractProgress,    Events::ExtractFinish,     Events::UpdateStart,
      Events::UpdateProgress, Events::DownloadProgress,   Events::UpdateSuccess,     Events::StartApp,
      Events::UpdateFail,     Events::StartUpdateProcess, Events::ApplicationQuit,   Events::DoScript,
      Events::NetNotConnect,  Events::NotInWifi,          Events::UpdateWithoutWifi, Events::RetryUpdate,
      Events::DownLoadFail,   Events::RetryNotInWifi,     Events::RetryWithoutWifi,  Events::RetryDownload,
      Events::DickFull,       Events::ResourceMgrInited,  Events::GameInited,        Events::AssetManifestError,
      Events::ResumeUpdate,   Events::NeedUpdateApp};
  EXPECT_EQ(ids.size(), 26u);  // all distinct
}
