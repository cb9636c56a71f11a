// The SDK bridge and its callback receiver: cached device data, the extra-data text, the rate-
// limited battery read, guarded layer calls, and the receiver's handlers and message parsing.
#include "engine/core/Time.h"
#include "platform/SDKCallBack.h"
#include "tests/platform/platform_fixture.h"

namespace {

using namespace platformtest;
using emberlyn::SDK::SDKCallBack;
using emberlyn::SDK::SdkUtils;
using emberlyn::SDK::SDKWrapper;
namespace ph = engine::phone;

class SdkBridge : public PlatformTest {};

TEST_F(SdkBridge, DeviceIdFallsBackToTheEnginesOnceAndIsCachedForGood) {
  // An empty id from the layer makes the wrapper fall back to SystemInfo's id. That fallback is
  // kept too, so the layer's later answer goes unseen and it is asked once.
  device().gameUdid = "";
  EXPECT_EQ(sdk().udid(), engine::SystemInfo::deviceUniqueIdentifier);
  device().gameUdid = "late-id";
  EXPECT_EQ(sdk().udid(), engine::SystemInfo::deviceUniqueIdentifier);
  EXPECT_EQ(CallsOf("getGameUDID"), 1);
  // A wrapper of its own asks again and gets the layer's id.
  SDKWrapper other;
  EXPECT_EQ(other.udid(), "late-id");
}

TEST_F(SdkBridge, CachedValuesAreAskedForAgainUntilTheyAreUsable) {
  // One cached getter: the layer method counted by CallsOf, two ways to set the layer's answer,
  // and the read that should trigger the call.
  struct Row {
    const char* member;
    std::function<void()> unusable, usable;
    std::function<void()> read;
  };
  // Zero and the empty text count as unusable answers, and so does an error thrown by the layer.
  const Row rows[] = {
      {"getChannel", [] { device().channel = 0; }, [] { device().channel = 7; }, [this] { sdk().Channel(); }},
      {"getAppVersion", [] { device().appVersion = 0; }, [] { device().appVersion = 3; },
       [this] { sdk().GetAppVersion(); }},
      {"getSystemVersion", [] { device().systemVersion = ""; }, [] { device().systemVersion = "14"; },
       [this] { sdk().GetSystemVersion(); }},
      // A layer error gives no channel name: it is asked for again.
      {"getChannelName", [] { script().throwing = {"getChannelName"}; }, [] { script().throwing.clear(); },
       [this] { sdk().ChannelName(); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.member);
    // A new wrapper starts without cached values, so each row begins by asking the layer.
    SDKWrapper::ReleaseInstance();
    row.unusable();
    row.read();
    row.read();
    EXPECT_EQ(CallsOf(row.member), 2) << "an unusable answer is not kept";
    row.usable();
    row.read();
    row.read();
    // Two unusable reads and the first usable one make 3 calls; the fourth read is answered by the
    // wrapper.
    EXPECT_EQ(CallsOf(row.member), 3) << "a usable answer is kept";
    // The totals 2 and 3 are per row, so the recorded calls must not carry over.
    ph::JavaBridge::ClearCalls();
  }
  // The last row began with a new wrapper, so this read asks the layer again; the device still has
  // the 7 set by the first row.
  EXPECT_EQ(sdk().Channel(), 7);
  EXPECT_EQ(sdk().GetSystemVersion(), "14");
  EXPECT_EQ(sdk().ChannelName(), "official");
}

TEST_F(SdkBridge, ExtraDataIsSubmittedAsKeyValuePairsAndTheType) {
  using V = std::optional<std::vector<std::string>>;
  struct Row {
    int type;
    V data;
    std::optional<std::string> submitted;  // nullopt: nothing submitted
  };
  // A list of odd length is dropped whole: roleId, 42, level submits only the type. A repeated key
  // keeps its first place and takes its last value, so level 7 and then 8 gives level:8 ahead of
  // roleId. An empty list still submits the type, while a missing list submits nothing.
  const Row rows[] = {
      {1, V{{"roleId", "42", "level", "7"}}, "roleId:42,level:7,type:1"},
      {2, V{{"roleId", "42", "level"}}, "type:2"},
      {3, V{std::vector<std::string>{}}, "type:3"},
      {4, V{{"level", "7", "roleId", "42", "level", "8"}}, "level:8,roleId:42,type:4"},
      {5, std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type);
    // Submissions pile up over the rows, so each row is measured against the size before it.
    size_t before = ph::AndroidLayer::submittedExtraData().size();
    sdk().SubmitExtraData(row.type, row.data);
    const auto& sent = ph::AndroidLayer::submittedExtraData();
    if (row.submitted) {
      ASSERT_EQ(sent.size(), before + 1);
      EXPECT_EQ(sent.back(), *row.submitted);
    } else {
      EXPECT_EQ(sent.size(), before);
      // A missing list shows up as a logged exception; it does not reach the caller.
      EXPECT_TRUE(log.Contains(engine::LogType::Exception, "SubmitExtraData"));
    }
  }
}

TEST_F(SdkBridge, BatteryStateIsReadAtMostEveryTenSeconds) {
  // With one second per frame, the second read comes 5 seconds after the first and gets the kept
  // 81. The third comes 11 seconds after it, past the limit of ten, and asks the layer again.
  engine::Time::SetFrameTime(1.0f);
  Frames();
  EXPECT_EQ(sdk().GetBatteryAndNetState(), 81);
  device().batteryAndNetState = 40;
  Frames(5);
  EXPECT_EQ(sdk().GetBatteryAndNetState(), 81);
  EXPECT_EQ(CallsOf("getBatteryAndNetState"), 1);
  Frames(6);
  EXPECT_EQ(sdk().GetBatteryAndNetState(), 40);
  EXPECT_EQ(CallsOf("getBatteryAndNetState"), 2);
}

TEST_F(SdkBridge, LayerErrorsAreLoggedAndGiveDefaultsWithoutTheArguments) {
  // These are the layer's method names, not the wrapper's: AppId() ends in getAppId and model() in
  // getModel.
  script().throwing = {"pay", "getAppId", "IsUseSDKLogin", "getModel"};
  sdk().Pay("user-1", 3, 9.99f, "order-5", "https://notify", "pay-key-s3cr3t", "Gems", "60", "10.1.1.1");
  EXPECT_EQ(sdk().AppId(), 0);
  EXPECT_FALSE(sdk().IsUseSDKLogin());
  EXPECT_EQ(sdk().model(), "");
  auto errors = log.lines(engine::LogType::Error);
  // Each failing call logs exactly one line, in the order of the calls, so errors[0] belongs to
  // Pay.
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_EQ(errors[0], "SDKInterfaceAndroid.pay: java.lang.RuntimeException: pay failed in the layer");
  // Pay was given a key among its arguments, and no error line may quote it.
  for (auto& e : errors) EXPECT_EQ(e.find("s3cr3t"), std::string::npos) << e;

  // A method the layer lacks altogether: a clear error and a failure result.
  ph::ClassDef bare;
  // A definition with a name and no methods takes the place of the simulated class, so the call
  // fails at the method lookup and not inside the method.
  bare.name = ph::kCommonSdkClass;
  ph::JavaBridge::RegisterClass(bare);
  log.Clear();
  // IsUseSDKExit asks the layer's isHaveThirdPartyExit, which takes nothing and returns a boolean,
  // hence the signature ()Z.
  EXPECT_FALSE(sdk().IsUseSDKExit());
  EXPECT_TRUE(log.Contains(engine::LogType::Error,
                           "SDKInterfaceAndroid.isHaveThirdPartyExit: java.lang.NoSuchMethodError: no method with "
                           "name='isHaveThirdPartyExit' signature='()Z'"));
}

TEST_F(SdkBridge, AWrapperCannotBeMadeWithoutTheActivity) {
  ph::JavaBridge::UnregisterClass(ph::kActivityClass);
  // Constructing a wrapper directly and asking for the shared one both let the Java exception
  // through; unlike the getters, they have no default to give.
  EXPECT_THROW(SDKWrapper(), ph::JavaException);
  EXPECT_THROW(SdkUtils::getWrapper(), ph::JavaException);
  // Handles taken before the constructor failed must have been released again.
  EXPECT_EQ(ph::JavaBridge::liveHandles(), 0);
  // Once the layer is there, the single wrapper is made on the next use.
  engine::Engine::Reset();
  // The earlier failure must not be remembered: the shared wrapper is tried anew on each use until
  // it exists.
  EXPECT_NE(SdkUtils::getWrapper(), nullptr);
}

TEST_F(SdkBridge, WrappersOwnBehaviourAndTheBaseDefaults) {
  auto& w = sdk();
  EXPECT_FALSE(w.HasAccountCenter());
  EXPECT_FALSE(w.HasPluginVoice());
  w.OpenURL("https://example.invalid/help");
  EXPECT_EQ(engine::Application::openedUrls(), (std::vector<std::string>{"https://example.invalid/help"}));
  // The voice calls have no implementation here: they log an error and return a default where a
  // value is due, and they do not throw.
  w.JoinVoiceChannel("c", "r", "k");
  EXPECT_FALSE(w.IsEnableVoiceRemoteAudio());
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "NotImplementedException -> JoinVoiceChannel"));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "NotImplementedException -> IsEnableVoiceRemoteAudio"));
  // HadLogin follows the layer's user name.
  EXPECT_FALSE(w.IsHadLogin());
  // No frame runs before the next check, so the login state does not wait for the login callback
  // to be delivered.
  w.Login();
  EXPECT_TRUE(w.IsHadLogin());

  // The platform interface's own defaults (a platform without an SDK).
  struct Plain : emberlyn::SDK::SDKInterface {
    // GetMacAddr, GetUDID, GetBatteryAndNetState, GetModel and HadLogin are not overridden, so the
    // checks below reach the interface's own versions.
    int GetChannel() override { return 0; }
    int GetAppVersion() override { return 0; }
    std::string GetChannelName() override { return {}; }
    int GetAppId() override { return 0; }
    void DoLogin() override {}
    void DoLoginQQ() override {}
    void DoLoginWeChat() override {}
    void DoLoginVisitor() override {}
    void DoLogout() override {}
    void DoExit() override {}
    void Pay(const std::string&, int, float, const std::string&, const std::string&, const std::string&,
             const std::string&, const std::string&, const std::string&) override {}
    void CustomPay(const std::string&, const std::string&, int, float, const std::string&, const std::string&,
                   const std::string&, const std::string&, const std::string&, const std::string&) override {}
  } plain;
  EXPECT_EQ(plain.GetMacAddr(), "0242AC1E0A07");
  engine::SystemInfo::physicalAddresses = {"", ""};
  // When every adapter address is empty the answer is the text 0, not an empty string.
  EXPECT_EQ(plain.GetMacAddr(), "0");
  EXPECT_EQ(plain.GetUDID(), engine::SystemInfo::deviceUniqueIdentifier);
  EXPECT_EQ(plain.GetBatteryAndNetState(), 79);
  EXPECT_EQ(plain.GetModel(), "pc");
  // The base answers true, whereas the wrapper above said false until Login was called.
  EXPECT_TRUE(plain.HadLogin());
}

class Receiver : public PlatformTest {};

TEST_F(Receiver, MessagesBeforeAHandlerAreLostAndASecondHandlerReplacesTheFirst) {
  // The receiver has to exist before the first send, so that the message is lost for want of a
  // handler and not for want of a receiver.
  SDKCallBack::Instance();
  ph::AndroidLayer::SendToGame("OnSDKLoginSuccess", "userid:early,token:t");
  // This frame delivers the early message while no handler is set. Without it the message would
  // still be waiting and could reach the first handler.
  Frames();
  std::vector<std::string> first, second;
  SdkUtils::SetSdkCallbackHandler([&](std::string m, std::string t) { first.push_back(m + " " + t); });
  ph::AndroidLayer::SendToGame("OnSDKLoginSuccess", "userid:late,token:t");
  Frames();
  SdkUtils::SetSdkCallbackHandler([&](std::string m, std::string t) { second.push_back(m + " " + t); });
  ph::AndroidLayer::SendToGame("OnPaySuccess", "o-1");
  Frames();
  EXPECT_EQ(first, (std::vector<std::string>{"OnSDKLoginSuccess userid:late,token:t"}));
  EXPECT_EQ(second, (std::vector<std::string>{"OnPaySuccess o-1"}));
  // One receiver, on its persistent object named for the layer.
  EXPECT_EQ(SDKCallBack::Instance(), SDKCallBack::Live());
  EXPECT_EQ(SDKCallBack::Live()->gameObject()->name(), "SDKCallBack");
  // The receiver must survive a scene change, or later answers from the layer would find no object
  // to go to.
  engine::Engine::Get().UnloadScene();
  EXPECT_NE(SDKCallBack::Live(), nullptr);
}

TEST_F(Receiver, AHandlerMayReplaceItselfOrDestroyTheReceiver) {
  std::vector<std::string> got;
  // The handler is replaced while it is still running, so the receiver has to keep the old
  // function alive until the call returns.
  SdkUtils::SetSdkCallbackHandler([&](std::string m, std::string) {
    got.push_back(m);
    SdkUtils::SetSdkCallbackHandler([&](std::string m2, std::string) { got.push_back("new " + m2); });
  });
  ph::AndroidLayer::SendToGame("OnSDKLogout", "");
  // Both messages are sent before a frame runs: the first meets the old handler, the second the
  // one it installed.
  ph::AndroidLayer::SendToGame("OnSDKLogout", "");
  Frames();
  EXPECT_EQ(got, (std::vector<std::string>{"OnSDKLogout", "new OnSDKLogout"}));
  // Here the running handler destroys the object that called it; the receiver must get through the
  // rest of the delivery and be gone afterwards.
  SdkUtils::SetSdkCallbackHandler(
      [&](std::string, std::string) { engine::Object::Destroy(SDKCallBack::Live()->gameObject()); });
  ph::AndroidLayer::SendToGame("OnSDKLogout", "");
  Frames();
  EXPECT_EQ(SDKCallBack::Live(), nullptr);
}

TEST(ReceiverParsing, ProgressTexts) {
  struct Row {
    const char* content;
    const char* ratio;  // null: dropped
  };
  // Exactly two parts are needed: 1:2:3 and 1024 are dropped. The ratio is rounded to two
  // decimals, so 2:3 gives 0.67. A part that is no number, a total of 0 and a number beyond 32
  // bits do not drop the message but give 0.00.
  const Row rows[] = {
      {"512:1024", "0.50"}, {"3:4", "0.75"},   {"1:3", "0.33"},   {"2:3", "0.67"},
      {"1:2:3", nullptr},   {"1024", nullptr}, {"x:4", "0.00"},   {"4:y", "0.00"},
      {"5:0", "0.00"},      {":", "0.00"},     {"-1:4", "-0.25"}, {"99999999999:4", "0.00"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.content);
    std::string ratio;
    bool kept = SDKCallBack::ProgressRatioText(row.content, ratio);
    EXPECT_EQ(kept, row.ratio != nullptr);
    if (row.ratio) {
      EXPECT_EQ(ratio, row.ratio);
    }
  }
}

TEST(ReceiverParsing, LoginInfo) {
  struct Row {
    const char* text;
    const char* user;
    const char* token;
  };
  // The keys match in either case, but the whole text has to fit: a leading space, a hyphen or
  // blank inside a word, or an empty token rejects it. Rejection clears both results, even when
  // the user part alone was well formed.
  const Row rows[] = {
      {"userid:abc,token:x_1", "abc", "x_1"},
      {"USERID:abc,TOKEN:x_1", "abc", "x_1"},
      {"userid:abc,token:x 1", "", ""},
      {"userid:abc,token:", "", ""},
      {"userid:a-b,token:x", "", ""},
      {" userid:abc,token:x", "", ""},
      {"", "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    // Starting from a filled value shows that a failed parse clears the outputs and does not leave
    // them as they were.
    std::string user = "stale", token = "stale";
    SDKCallBack::ParseLoginInfo(row.text, user, token);
    EXPECT_EQ(user, row.user);
    EXPECT_EQ(token, row.token);
  }
  // A long message from the SDK side is scanned, not matched by a recursing pattern.
  const std::string longWord(100000, 'a');
  std::string user, token;
  SDKCallBack::ParseLoginInfo("userid:" + longWord + ",token:t", user, token);
  EXPECT_EQ(user, longWord);
  EXPECT_EQ(token, "t");
  // The final exclamation mark spoils the match only after 100000 good characters, the worst case
  // for a pattern that backtracks.
  SDKCallBack::ParseLoginInfo("userid:u,token:" + longWord + "!", user, token);
  EXPECT_EQ(user, "");
  EXPECT_EQ(token, "");
  SDKCallBack::ParseLoginInfo(std::string(100000, ','), user, token);
  EXPECT_EQ(user, "");
}

}  // namespace
