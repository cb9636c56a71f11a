#include <gtest/gtest.h>

#include "app/AppMgr.h"
#include "app/EventManager.h"
#include "app/Events.h"
#include "engine/core/Log.h"
#include "tests/app/app_fixture.h"

using namespace emberlyn;
using engine::LogCapture;
using engine::LogType;
using engine::Time;

namespace {
// Its state is set by the test: done ends the wait, a non-empty err makes it a failure, and
// released counts the Release calls so that a double release would show.
struct FakeRequest : IStartupRequest {
  bool done = false;
  std::string err;
  int released = 0;
  bool IsDone() const override { return done; }
  std::string error() const override { return err; }
  void Release() override { ++released; }
};

struct FakeScripts : IScriptMgr {
  // Not owned. It points at the fixture's log, which must outlive this object.
  std::vector<std::string>* log;
  explicit FakeScripts(std::vector<std::string>* l) : log(l) {}
  void DoFile(const std::string&) override {}
  void CallFunction(const std::string&, const std::vector<FormatArg>&) override {}
  void StartScriptEngine() override { log->push_back("start@" + std::to_string(Time::frameCount())); }
  void StopScriptEngine() override { log->push_back("stop"); }
  void Reload() override {}
  void Destroy() override { log->push_back("destroy"); }
  void AttachProfiler() override {}
  void DetachProfiler() override {}
};

class AppMgrTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    request = std::make_shared<FakeRequest>();
    auto& h = AppMgr::hooks();
    h.onStart = [this] { log.push_back("onStart"); };
    h.initializeAssets = [this] {
      log.push_back("manifest@" + std::to_string(Time::frameCount()));
      return request;
    };
    h.createScriptMgr = [this] { return std::make_unique<FakeScripts>(&log); };
  }
  // Boots the application object and delivers StartApp in the next frame's pump.
  int BootAndQueueStartApp() {
    CreateApp();
    eng().Frame();  // start hook: AppMgr::Start
    AppMgr::EventManager()->AddListener(Events::UpdateSuccess,
                                        EventHandler([this](const EventPtr&) { log.push_back("UpdateSuccess"); }));
    AppMgr::EventManager()->QueueSimpleEvent(Events::UpdateSuccess);
    AppMgr::EventManager()->QueueSimpleEvent(Events::StartApp);
    eng().Frame();
    return Time::frameCount();
  }
  std::shared_ptr<FakeRequest> request;
  std::vector<std::string> log;
};
}  // namespace

TEST_F(AppMgrTest, StartInstallsAFreshManagerAndThePump) {
  int lost = 0;
  // Registered before Start, on a manager that Start is going to replace.
  AppMgr::EventManager()->AddListener(Events::GameInited, EventHandler([&](const EventPtr&) { ++lost; }));
  CreateApp();
  eng().Frame();
  EXPECT_TRUE(AppMgr::started());
  EXPECT_TRUE(engine::Application::runInBackground);
  EXPECT_EQ(engine::Screen::sleepTimeout, engine::SleepTimeout::NeverSleep);
  EXPECT_EQ(log, (std::vector<std::string>{"onStart"}));
  AppMgr::OnGameInited();
  EXPECT_EQ(lost, 0);  // the handler went with the old manager
  auto* mgr = static_cast<EventManager*>(AppMgr::EventManager());
  // The new manager already has a StartApp handler, which is what lets a queued StartApp begin the
  // boot.
  EXPECT_TRUE(mgr->IsListened(Events::StartApp));
}

TEST_F(AppMgrTest, StartUpCountsFramesFromStartAppToTheScripts) {
  request->done = true;  // a manifest that is ready at once
  // If StartApp arrives in frame 10, the log should read manifest@11 and start@13.
  int f = BootAndQueueStartApp();
  EXPECT_EQ(log[1], "UpdateSuccess");  // delivered before StartApp in the same pump
  eng().RunFrames(5);
  // StartApp in frame F; one frame; the manifest (done: no frame); two frames; the script engine.
  EXPECT_EQ(log, (std::vector<std::string>{"onStart", "UpdateSuccess", "manifest@" + std::to_string(f + 1),
                                           "start@" + std::to_string(f + 3)}));
  ASSERT_NE(AppMgr::ScriptManager(), nullptr);
}

TEST_F(AppMgrTest, AfterTheManifestLoadsQueuedEventsAreNoLongerDispatched) {
  int inited = 0, success = 0;
  CreateApp();
  eng().Frame();
  auto* mgr = AppMgr::EventManager();
  mgr->AddListener(Events::ResourceMgrInited, EventHandler([&](const EventPtr&) { ++inited; }));
  mgr->AddListener(Events::UpdateSuccess, EventHandler([&](const EventPtr&) { ++success; }));
  mgr->QueueSimpleEvent(Events::StartApp);
  // The first frame delivers StartApp and the second asks for the manifest, which is not done yet.
  eng().RunFrames(2);
  EXPECT_EQ(inited, 0);  // still waiting for the manifest
  request->done = true;
  eng().Frame();
  EXPECT_EQ(inited, 1);
  // With the pump unbound after the manifest, this event stays in the queue through all three
  // frames.
  mgr->QueueSimpleEvent(Events::UpdateSuccess);
  eng().RunFrames(3);
  EXPECT_EQ(success, 0);
  EXPECT_FALSE(static_cast<EventManager*>(mgr)->IsListened(Events::StartApp));
  // TriggerEvent calls the handlers directly, without the queue, so the same listener is reached
  // at once.
  EXPECT_TRUE(mgr->TriggerEvent(std::make_shared<SimpleEventData>(Events::UpdateSuccess, 0)));
  EXPECT_EQ(success, 1);
}

TEST_F(AppMgrTest, AManifestFailureReleasesTheRequestAndHaltsStartUp) {
  request->done = true;
  // With done already set, the wait ends at once and start-up takes the failure path.
  request->err = "missing manifest";
  LogCapture cap;
  BootAndQueueStartApp();
  eng().RunFrames(5);
  EXPECT_EQ(request->released, 1);
  EXPECT_TRUE(cap.Contains("TriggerEvent-No One is listening this Event:3702262460"));
  EXPECT_EQ(AppMgr::ScriptManager(), nullptr);
  // The pump is still bound: queued events keep flowing.
  int n = 0;
  // Unlike after a successful load, the pump must survive a failure, so a new listener still gets
  // a queued event in the next frame.
  AppMgr::EventManager()->AddListener(Events::GameInited, EventHandler([&](const EventPtr&) { ++n; }));
  AppMgr::EventManager()->QueueSimpleEvent(Events::GameInited);
  eng().Frame();
  EXPECT_EQ(n, 1);
}

TEST_F(AppMgrTest, ErrorEventCarriesTheTextKey) {
  request->done = true;
  request->err = "x";
  std::string msg;
  CreateApp();
  eng().Frame();
  AppMgr::EventManager()->AddListener(Events::AssetManifestError, EventHandler([&](const EventPtr& e) {
                                        msg = std::static_pointer_cast<ErrorEvent>(e)->Msg;
                                      }));
  AppMgr::EventManager()->QueueSimpleEvent(Events::StartApp);
  eng().RunFrames(3);
  EXPECT_EQ(msg, "key.UI_AssetManifestError");
}

TEST_F(AppMgrTest, DisposeTellsApplicationQuitBeforeStoppingTheScriptsAndOnlyOnce) {
  request->done = true;
  BootAndQueueStartApp();
  eng().RunFrames(4);
  ASSERT_NE(AppMgr::ScriptManager(), nullptr);
  AppMgr::EventManager()->AddListener(Events::ApplicationQuit,
                                      EventHandler([&](const EventPtr&) { log.push_back("ApplicationQuit"); }));
  log.clear();
  AppMgr::Dispose();
  AppMgr::Dispose();
  EXPECT_EQ(log, (std::vector<std::string>{"ApplicationQuit", "stop", "destroy"}));
  EXPECT_EQ(AppMgr::ScriptManager(), nullptr);
  EXPECT_FALSE(AppMgr::started());
}

TEST_F(AppMgrTest, GameInitedBeforeStartCreatesAManagerAndReachesNobody) {
  LogCapture cap;
  // No application object exists here, so the call itself has to bring a manager into being.
  AppMgr::OnGameInited();
  EXPECT_NE(AppMgr::EventManager(), nullptr);
  EXPECT_TRUE(cap.Contains(LogType::Log, "TriggerEvent-No One is listening this Event:764708121"));
  AppMgr::Dispose();  // before Start: nothing
  EXPECT_FALSE(cap.Contains("775941540"));
}

TEST_F(AppMgrTest, StartFromInsideTheEventPumpIsSafe) {
  CreateApp();
  eng().Frame();  // AppMgr::Start
  LogCapture capture;
  IEventMgr* first = AppMgr::EventManager();
  // A second start is a logged no-op: same manager, the pump bound once, no second update.
  first->AddListener(Events::GameInited, EventHandler([](const EventPtr&) { AppMgr::Start(); }));
  first->QueueSimpleEvent(Events::GameInited);
  eng().Frame();
  EXPECT_EQ(first, AppMgr::EventManager());
  EXPECT_TRUE(capture.Contains(LogType::Warning, "AppMgr.Start: already started"));
  EXPECT_EQ(log, (std::vector<std::string>{"onStart"}));
  // A stop and a start from a handler replace the manager under its own Update: the running one
  // stays alive until the pump returns, and the new one is pumped once per frame.
  first->AddListener(Events::UpdateSuccess, EventHandler([](const EventPtr&) {
                       AppMgr::Dispose();
                       AppMgr::Start();
                     }));
  first->QueueSimpleEvent(Events::UpdateSuccess);
  first->QueueSimpleEvent(Events::GameInited);  // left behind in the old manager
  eng().Frame();
  IEventMgr* second = AppMgr::EventManager();
  ASSERT_NE(first, second);
  int delivered = 0;
  second->AddListener(Events::UpdateSuccess, EventHandler([&](const EventPtr&) { ++delivered; }));
  second->QueueSimpleEvent(Events::UpdateSuccess);
  eng().Frame();
  EXPECT_EQ(1, delivered);
}
