// Frame counts of the boot from the frame that delivers StartApp to the scripts' Main, with the update
// layer, the manifest and the script host faked: the updater finishes in the pump, the manifest takes
// a set number of frames, and the host calls Main one frame after its engine starts, as the Lua host does.
#include <gtest/gtest.h>

#include <map>

#include "app/AppBehaviour.h"
#include "app/AppMgr.h"
#include "app/Events.h"
#include "engine/core/Time.h"
#include "tests/app/app_fixture.h"

using namespace emberlyn;
using engine::Time;

namespace {

struct FramedRequest : IStartupRequest {
  int doneAt = 0;
  std::string err;
  bool IsDone() const override { return Time::frameCount() >= doneAt; }
  std::string error() const override { return err; }
  void Release() override {}
};

struct Marks {
  std::map<std::string, int> at;
  void Mark(const std::string& what) { at.emplace(what, Time::frameCount()); }
};

engine::Routine CallMainNextFrame(Marks* marks) {
  co_await engine::NextFrame{};
  marks->Mark("Main");
}

struct HostLikeLua : IScriptMgr {
  Marks* marks;
  explicit HostLikeLua(Marks* m) : marks(m) {}
  void DoFile(const std::string&) override {}
  void CallFunction(const std::string&, const std::vector<FormatArg>&) override {}
  void StartScriptEngine() override {
    marks->Mark("engine");
    AppBehaviour::StartRoutineGlobal(CallMainNextFrame(marks));
  }
  void StopScriptEngine() override {}
  void Reload() override {}
  void Destroy() override {}
  void AttachProfiler() override {}
  void DetachProfiler() override {}
};

struct Case {
  int updateFrames;    // frames the fake update takes after AppMgr::Start
  int manifestFrames;  // the manifest request's own time
};

class StartupFrames : public apptest::AppTest, public ::testing::WithParamInterface<Case> {};

}  // namespace

TEST_P(StartupFrames, FromStartAppToMain) {
  const Case c = GetParam();
  Marks marks;
  auto request = std::make_shared<FramedRequest>();
  auto& hooks = AppMgr::hooks();
  hooks.onStart = [&] {
    marks.Mark("start");
    for (uint32_t id : {Events::UpdateSuccess, Events::StartApp, Events::ResourceMgrInited}) {
      AppMgr::EventManager()->AddListener(id, EventHandler([&marks, id](const EventPtr&) {
                                            marks.Mark(id == Events::UpdateSuccess ? "UpdateSuccess"
                                                       : id == Events::StartApp    ? "StartApp"
                                                                                   : "ResourceMgrInited");
                                          }));
    }
    // The updater's ending: both events queued together, StartApp last.
    int finishAt = Time::frameCount() + c.updateFrames;
    AppBehaviour::StartRoutineGlobal([](int at) -> engine::Routine {
      co_await engine::WaitUntil{[at] { return Time::frameCount() >= at; }};
      AppMgr::EventManager()->QueueSimpleEvent(Events::UpdateSuccess);
      AppMgr::EventManager()->QueueSimpleEvent(Events::StartApp);
    }(finishAt));
  };
  hooks.initializeAssets = [&]() -> std::shared_ptr<IStartupRequest> {
    marks.Mark("manifest");
    request->doneAt = Time::frameCount() + c.manifestFrames;
    return request;
  };
  hooks.createScriptMgr = [&]() -> std::unique_ptr<IScriptMgr> { return std::make_unique<HostLikeLua>(&marks); };

  CreateApp();
  eng().RunFrames(c.updateFrames + c.manifestFrames + 10);

  ASSERT_EQ(marks.at.count("Main"), 1u);
  const int f = marks.at["StartApp"];
  // Queued in one frame, delivered by the next pump call, UpdateSuccess first in that same call.
  EXPECT_EQ(marks.at["UpdateSuccess"], f);
  EXPECT_GE(f, marks.at["start"] + c.updateFrames);
  EXPECT_EQ(marks.at["manifest"], f + 1);                              // one frame
  EXPECT_EQ(marks.at["ResourceMgrInited"], f + 1 + c.manifestFrames);  // the manifest's own time
  EXPECT_EQ(marks.at["engine"], f + 1 + c.manifestFrames + 2);         // two frames
  EXPECT_EQ(marks.at["Main"], f + 1 + c.manifestFrames + 3);           // one more frame
}

INSTANTIATE_TEST_SUITE_P(UpdateAndManifestTimes, StartupFrames,
                         ::testing::Values(Case{0, 0}, Case{1, 0}, Case{0, 1}, Case{4, 3}));
