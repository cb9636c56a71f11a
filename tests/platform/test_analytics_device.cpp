// The analytics facade over the analytics SDK, and the small device helpers.
#include "engine/phone/Analytics.h"
#include "platform/AnalyticsMgr.h"
#include "platform/DeviceUtils.h"
#include "tests/platform/platform_fixture.h"

namespace {

using namespace platformtest;
using emberlyn::AnalyticsMgr;
using engine::phone::AnalyticsCall;
using engine::phone::GameAnalytics;
using K = AnalyticsCall::Kind;
using Params = std::vector<std::pair<std::string, std::string>>;
namespace ph = engine::phone;

// Keeps only the event calls, in the order sent, so session, profile and mission calls do not
// disturb the indexes.
std::vector<AnalyticsCall> Events() {
  std::vector<AnalyticsCall> out;
  for (auto& c : GameAnalytics::calls())
    if (c.kind == K::Event) out.push_back(c);
  return out;
}

class Analytics : public PlatformTest {};

TEST_F(Analytics, EmptyValuesAreLeftOutAndLoggedOncePerKey) {
  auto& map = AnalyticsMgr::GetEventParamMap();
  // An empty value makes a parameter invalid but not the event: shop_open is still sent, with no
  // parameters, and each dropped key logs one error.
  map["gold"] = "";
  map["zone"] = "";
  AnalyticsMgr::OnEvent("shop_open", map);
  // Asking for the map again clears it but returns the same object, so `map` and `again` are one
  // map and references from earlier calls see the change.
  auto& again = AnalyticsMgr::GetEventParamMap();
  EXPECT_EQ(&again, &map) << "one reusable map";
  EXPECT_TRUE(again.empty());
  again["gold"] = "12";
  again["zone"] = "";
  again["item"] = "sword";
  AnalyticsMgr::OnEvent("buy", again);

  auto events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].id, "shop_open");
  EXPECT_TRUE(events[0].params.empty());
  EXPECT_EQ(events[1].params, (Params{{"gold", "12"}, {"item", "sword"}}));
  auto errors = log.lines(engine::LogType::Error);
  // The errors name event and key, so zone appears twice, once for each event that carried it
  // empty.
  EXPECT_EQ(errors, (std::vector<std::string>{"On Event:错误的BI参数: EventId:shop_open,Key:gold",
                                              "On Event:错误的BI参数: EventId:shop_open,Key:zone",
                                              "On Event:错误的BI参数: EventId:buy,Key:zone"}));
}

// Scripts that send two events from one filled map (no GetEventParamMap between them) get both
// events, each with its own parameters only.
TEST_F(Analytics, EventsWithoutAFreshMapBetweenThemAreAllSentWithTheirOwnParameters) {
  auto& map = AnalyticsMgr::GetEventParamMap();
  map["level"] = "3";
  AnalyticsMgr::OnEvent("level_up", map);
  // This call passes a map of its own, so the level of 3 still in the shared map must not reach
  // it. The quest event in turn must not carry any level.
  AnalyticsMgr::OnEvent("level_up", {{"level", "4"}});
  AnalyticsMgr::OnEvent("quest", {{"quest", "q7"}});
  auto events = Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].params, (Params{{"level", "3"}}));
  EXPECT_EQ(events[1].params, (Params{{"level", "4"}}));
  EXPECT_EQ(events[2].params, (Params{{"quest", "q7"}}));
  EXPECT_TRUE(log.lines(engine::LogType::Error).empty());
}

TEST_F(Analytics, SessionProfileAndMissionsReachTheService) {
  // Set before OnEnterGame, because the profile made there takes the device id as its own id.
  GameAnalytics::SetDeviceId("dev-42");
  AnalyticsMgr::Init("10001", "7");
  AnalyticsMgr::OnEnterGame();
  auto profile = GameAnalytics::profile();
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->id(), "dev-42");
  EXPECT_EQ(profile->type(), ph::AnalyticsProfile::Anonymous);
  AnalyticsMgr::OnLogin("hero01");
  // OnLogin sets the profile again under the same device id, and the service hands back the same
  // object. Only its name and type change, so the pointer taken before the login stays valid.
  EXPECT_EQ(GameAnalytics::profile(), profile) << "the same profile becomes registered";
  EXPECT_EQ(profile->name(), "hero01");
  EXPECT_EQ(profile->type(), ph::AnalyticsProfile::Registered);
  AnalyticsMgr::OnStartMission("m1");
  AnalyticsMgr::OnFailMission("m1", "timeout");
  // m2 was never started, yet its completion is passed on: the facade forwards mission calls
  // without matching them to a start.
  AnalyticsMgr::OnFinishMission("m2");
  AnalyticsMgr::OnExitGame();
  EXPECT_FALSE(GameAnalytics::started());

  // One expected service call. `extra` holds the second argument where there is one, such as the
  // "7" given to Init or the failure reason, and `type` tells anonymous (0) from registered (1) in
  // the ProfileType rows.
  struct Want {
    K kind;
    std::string id, extra;
    int type;
  };
  const std::vector<Want> want = {
      {K::Start, "10001", "7", 0},        {K::SetProfile, "dev-42", "", 0},
      {K::ProfileType, "dev-42", "", 0},  {K::SetProfile, "dev-42", "", 0},
      {K::ProfileName, "hero01", "", 0},  {K::ProfileType, "dev-42", "", 1},
      {K::MissionBegin, "m1", "", 0},     {K::MissionFailed, "m1", "timeout", 0},
      {K::MissionCompleted, "m2", "", 0}, {K::End, "", "", 0},
  };
  auto calls = GameAnalytics::calls();
  // Stops here on a different count, since the loop indexes both lists together.
  ASSERT_EQ(calls.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i].kind, want[i].kind);
    EXPECT_EQ(calls[i].id, want[i].id);
    EXPECT_EQ(calls[i].extra, want[i].extra);
    EXPECT_EQ(calls[i].type, want[i].type);
  }
}

class DeviceHelpers : public PlatformTest {};

TEST_F(DeviceHelpers, TwoClipboardCopiesFetchTheActivityOnce) {
  emberlyn::ClipBoardUtils::CopyTextToClipboard("first");
  emberlyn::ClipBoardUtils::CopyTextToClipboard("第二");
  // The activity is fetched for the first copy and kept, so the second copy makes only the
  // CopyTextToClipboard call.
  EXPECT_EQ(CallsOf("currentActivity"), 1);
  EXPECT_EQ(CallsOf("CopyTextToClipboard"), 2);
  EXPECT_EQ(ph::AndroidLayer::clipboard(), "第二");
  // The clipboard's content comes back as a message.
  std::vector<std::string> pasted;
  emberlyn::SDK::SdkUtils::SetPasteboardHandler([&](std::string t) { pasted.push_back(t); });
  ph::AndroidLayer::Paste();
  // Paste only queues the message; the handler runs in the next frame.
  Frames();
  EXPECT_EQ(pasted, (std::vector<std::string>{"第二"}));
}

TEST_F(DeviceHelpers, DeviceIdIsReturnedWholeAndLoggedMaskedOneLinePerCall) {
  device().psuedoId = "ffffffff-c8a1-40b2-0000-00005e3b9d21";
  EXPECT_EQ(emberlyn::DeviceIdUtils::GetDeviceId(), "ffffffff-c8a1-40b2-0000-00005e3b9d21");
  EXPECT_EQ(emberlyn::DeviceIdUtils::GetDeviceId(), "ffffffff-c8a1-40b2-0000-00005e3b9d21");
  // The log keeps the last four characters of the id, here 9d21, while the caller gets the whole
  // string.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"android DeviceId:****9d21", "android DeviceId:****9d21"}));
  // The changed id shows up in the next call, so the helper reads it from the layer each time. At
  // five characters it is too short to show a tail, and the log has the mask alone.
  device().psuedoId = "short";
  EXPECT_EQ(emberlyn::DeviceIdUtils::GetDeviceId(), "short");
  EXPECT_EQ(log.lines().back(), "android DeviceId:****");
}

TEST_F(DeviceHelpers, VersionAndEmulatorComeFromTheLayer) {
  device().androidVersionString = "Android 12 (API 31)";
  device().emulator = true;
  EXPECT_EQ(emberlyn::DeviceVersionUtils::GetAndoridVersionString(), "Android 12 (API 31)");
  EXPECT_TRUE(emberlyn::EmulatorUtils::IsEmulator());
  EXPECT_TRUE(emberlyn::EmulatorUtils::IsEmulator());
  int lookups = 0;
  // Counts class lookups rather than calls: asking twice whether this is an emulator must find the
  // class once.
  for (auto& c : ph::JavaBridge::calls())
    lookups += c.kind == ph::JCall::Kind::FindClass && c.className == ph::kEmulatorUtilsClass;
  EXPECT_EQ(lookups, 1) << "the class handle is kept";
}

// A helper whose class or method the layer lacks logs a clear error and gives an empty result.
TEST_F(DeviceHelpers, AMissingClassOrMethodIsAnErrorAndAnEmptyResult) {
  ph::JavaBridge::UnregisterClass(ph::kDeviceIdHelperClass);
  ph::JavaBridge::UnregisterClass(ph::kEmulatorUtilsClass);
  ph::ClassDef utils;
  // Registering a definition that holds just the name replaces the class, so the lookup succeeds
  // and the method call is what fails. That gives NoSuchMethodError where the unregistered classes
  // give ClassNotFoundException.
  utils.name = ph::kAndroidUtilsClass;  // without its method
  ph::JavaBridge::RegisterClass(utils);
  ph::JavaBridge::UnregisterClass(ph::kPlayerClass);  // no current activity

  EXPECT_EQ(emberlyn::DeviceIdUtils::GetDeviceId(), "");
  EXPECT_EQ(emberlyn::DeviceVersionUtils::GetAndoridVersionString(), "");
  EXPECT_FALSE(emberlyn::EmulatorUtils::IsEmulator());
  emberlyn::ClipBoardUtils::CopyTextToClipboard("lost");
  // One error for each helper call, in call order, starting with the helper's own name. The
  // clipboard helper fails on the player class because it needs the current activity before it can
  // copy.
  EXPECT_EQ(log.lines(engine::LogType::Error),
            (std::vector<std::string>{
                "DeviceIdUtils.GetDeviceId: java.lang.ClassNotFoundException: com.Harrowby.utils.DeviceIdHelper",
                "DeviceVersionUtils.GetAndoridVersionString: java.lang.NoSuchMethodError: no static method with "
                "name='GetAndroidVersionString' signature='()Ljava/lang/String;' in class Lutils/AndroidUtils;",
                "EmulatorUtils.IsEmulator: java.lang.ClassNotFoundException: com.Kelvane.android.Utils",
                "ClipBoardUtils.CopyTextToClipboard: java.lang.ClassNotFoundException: "
                "org.emberlyn.player.EmberlynPlayer"}));
  // The masked id line is written only when an id was read.
  EXPECT_FALSE(log.Contains("android DeviceId:"));
  // Back with the layer, the helpers work again (nothing stale was kept).
  engine::Engine::Reset();
  EXPECT_FALSE(emberlyn::EmulatorUtils::IsEmulator());
  emberlyn::ClipBoardUtils::CopyTextToClipboard("kept");
  EXPECT_EQ(ph::AndroidLayer::clipboard(), "kept");
}

}  // namespace
