// The SDK as the scripts use it, end to end: the demo's SDK login module over the simulated layer
// (a login that succeeds, fails or is cancelled), a payment callback, the handler table and the
// analytics and device bindings.
#include <fstream>
#include <sstream>

#include "engine/phone/Analytics.h"
#include "tests/platform/platform_fixture.h"
#include "tests/platform/script_host.h"

namespace {

using namespace platformtest;
namespace ph = engine::phone;

// Reads a file of the source tree whole, in binary mode. A file that cannot be opened gives an
// empty string, which SetUp turns into a failure.
std::string ReadSource(const std::string& rel) {
  std::ifstream in(std::string(EMBERLYN_SOURCE_DIR) + "/" + rel, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Loads the demo's login module into the script host for each test. The Lua globals printed,
// results and Done link the two sides: scripts fill them and the C++ checks read them through
// Eval.
class SdkScripts : public WithScripts<PlatformTest> {
 protected:
  void SetUp() override {
    WithScripts::SetUp();
    std::string src = ReadSource("demo/Lua/Game/Sdk/SdkLogin.lua");
    ASSERT_FALSE(src.empty());
    // The source is pushed with its length and passed as a global, so it needs no quoting inside
    // the Lua text below.
    lua_pushlstring(host->L(), src.data(), src.size());
    lua_setglobal(host->L(), "sdkLoginSource");
    // print is replaced before the module is compiled and run, so its output is caught even if it
    // keeps print in a local. Done adds one text per call, which lets the tests see a callback
    // that fires twice.
    ASSERT_TRUE(Run(R"(
      printed = {}
      print = function(s) printed[#printed + 1] = tostring(s) end
      SdkLogin = assert(loadstring(sdkLoginSource, "=SdkLogin.lua"))()
      results = {}
      function Done(ok, why) results[#results + 1] = tostring(ok) .. " " .. tostring(why) end
    )"));
  }
  // The doubled backslash leaves the escape for Lua to read, so the entries are joined by real
  // line breaks.
  std::string Printed() { return Eval("table.concat(printed, '\\n')"); }
};

TEST_F(SdkScripts, DemoLoginOutcomes) {
  struct Row {
    const char* what;
    ph::LoginAnswer answer;
    const char* result;
    const char* line;
  };
  // The result column is Done's two arguments as text; a success passes no reason, hence true nil.
  const Row rows[] = {
      {"success", ph::LoginAnswer::Success, "true nil", "sdk: login ok, user emberlyn01"},
      {"failure", ph::LoginAnswer::Failed, "false sdk login failed", "sdk: login failed: login failed: network error"},
      {"cancel", ph::LoginAnswer::Cancelled, "false sdk login cancelled", "sdk: login cancelled"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Start sends the login request, so the layer's answer has to be chosen before it runs.
    script().login = row.answer;
    // Emptying the tables makes the counts hold for this row alone. The module stays loaded, so
    // the rows also show that it can be started again after any outcome.
    Run("results = {} printed = {} SdkLogin.Start(Done)");
    EXPECT_EQ(Eval("#results"), "0") << "the answer waits for the next frame";
    Frames();
    EXPECT_EQ(Eval("#results"), "1");
    EXPECT_EQ(Eval("results[1]"), row.result);
    std::string printed = Printed();
    EXPECT_NE(printed.find(row.line), std::string::npos) << printed;
    EXPECT_NE(printed.find("sdk: channel 1 (official), app 10001 version 100"), std::string::npos) << printed;
    EXPECT_NE(printed.find("sdk: device Emberlyn Phone 3, system 13, Android 13 (API 33)"), std::string::npos);
    // The login text's token never reaches the scripts' output.
    EXPECT_EQ(printed.find("7f3a9c2d11e0"), std::string::npos) << printed;
  }
  // Only the successful login registered the player and sent the login event.
  int logins = 0, events = 0;
  // The analytics calls have gathered over all three rows, so exactly one of each kind means that
  // the failed and the cancelled login sent none.
  for (auto& c : ph::GameAnalytics::calls()) {
    logins += c.kind == ph::AnalyticsCall::Kind::ProfileName;
    if (c.kind == ph::AnalyticsCall::Kind::Event) {
      ++events;
      EXPECT_EQ(c.id, "sdk_login");
      EXPECT_EQ(c.params,
                (std::vector<std::pair<std::string, std::string>>{{"channel", "official"}, {"user", "emberlyn01"}}));
    }
  }
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(events, 1);
  // All three attempts did reach the layer; only their outcomes differ.
  EXPECT_EQ(CallsOf("doLogin"), 3);
}

TEST_F(SdkScripts, APaymentCallbackReachesTheScriptsHandlerTable) {
  // This script sets no handler itself: the payment's answer has to arrive through the one that
  // SdkLogin.Start installed.
  Run(R"(
    SdkLogin.Start(Done)
    local sdk = SdkUtils.getWrapper()
    sdk:Pay("user-1", 3, 6.5, "order-900", "https://notify.invalid", "pay-key-secret", "Gems", "60", "10.0.0.2")
  )");
  Frames();
  std::string printed = Printed();
  EXPECT_NE(printed.find("sdk: pay ok order-900"), std::string::npos) << printed;
  auto calls = ph::JavaBridge::calls();
  bool paid = false;
  for (auto& c : calls)
    if (c.member == "pay") {
      paid = true;
      // One string, an int, a float and six more strings, returning void. Lua has only one number
      // type here, so the binding must turn 3 into an int and 6.5 into a float to find this
      // method.
      EXPECT_EQ(c.signature,
                "(Ljava/lang/String;IFLjava/lang/String;Ljava/lang/String;Ljava/lang/String;"
                "Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
      EXPECT_EQ(c.args[2].asFloat(), 6.5f);
    }
  EXPECT_TRUE(paid);
  EXPECT_FALSE(log.Contains("pay-key-secret"));

  script().pay = ph::PayAnswer::Cancelled;
  // CustomPay takes one more argument in front, so the order number is now the fifth; the cancel
  // message must still name it.
  Run(R"(SdkUtils.getWrapper():CustomPay("card", "user-1", 3, 6.5, "order-901", "n", "k", "Gems", "60", "ip"))");
  Frames();
  EXPECT_NE(Printed().find("sdk: pay cancelled order-901"), std::string::npos);
}

TEST_F(SdkScripts, ScriptsReachTheWrapperReceiverAnalyticsAndDeviceHelpers) {
  // got is local to this chunk, and gotLog makes the same table reachable for Eval later, so
  // callbacks that arrive after the chunk has ended are seen too. A failing assert would end the
  // chunk, and the steps after it would be missing from the checks below.
  Run(R"(
    local got = {}
    SdkUtils.SetSdkCallbackHandler(function(method, msg) got[#got + 1] = method .. "=" .. msg end)
    SdkUtils.SetPasteboardHandler(function(text) got[#got + 1] = "paste=" .. text end)
    gotLog = got
    local sdk = SDK.SDKWrapper.Instance
    assert(sdk == SdkUtils.getWrapper())
    assert(sdk.udid == "android-udid-5f2c9a7e", sdk.udid)
    assert(sdk.MacAddr == "02:00:00:00:00:00")
    assert(sdk:GetKeyStringValue("CHANNEL_KEY") == "official")
    assert(sdk.IsUseSDKLogin == true and sdk.IsUseSDKExit == false and sdk.IsHadLogin == false)
    assert(sdk:HasAccountCenter() == false and sdk:HasPluginVoice() == false)
    sdk:SubmitExtraData(1, {"roleId", "42", "level", "7"})
    sdk:ShowCustomerService(true)
    sdk:UpdateAndroidAPK("https://apk.invalid/g.apk")
    local mine = SDK.SDKWrapper.New()
    assert(mine ~= sdk and mine.Channel == 1)
    ClipBoardUtils.CopyTextToClipboard("邀请码 42")
    assert(DeviceIdUtils.GetDeviceId() == "ffffffff-c8a1-40b2-0000-00005e3b9d21")
    local params = AnalyticsMgr.GetEventParamMap()
    params.where = "shop"
    params.empty = ""
    AnalyticsMgr.OnEvent("open", params)
  )");
  // The paste is sent after the download was started but before a frame runs, so its text is
  // expected after the progress 0.00 and ahead of 0.50.
  ph::AndroidLayer::Paste();
  Frames(4);
  EXPECT_EQ(ph::AndroidLayer::submittedExtraData(), (std::vector<std::string>{"roleId:42,level:7,type:1"}));
  EXPECT_EQ(ph::AndroidLayer::clipboard(), "邀请码 42");
  EXPECT_EQ(Eval("table.concat(gotLog, ';')"),
            "OnDownLoadApkProgress=0.00;paste=邀请码 42;OnDownLoadApkProgress=0.50;OnDownLoadApkProgress=1.00");
  auto calls = ph::GameAnalytics::calls();
  ASSERT_EQ(calls.size(), 1u);
  // The parameter with the empty value is left out and logged as an error, while the event itself
  // still goes out with the rest.
  EXPECT_EQ(calls[0].params, (std::vector<std::pair<std::string, std::string>>{{"where", "shop"}}));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "EventId:open,Key:empty"));
}

// Without the activity class the wrapper cannot be made: the scripts get a clear error, not a crash.
TEST_F(SdkScripts, AMissingLayerIsAScriptErrorWithTheJavaText) {
  ph::JavaBridge::UnregisterClass(ph::kActivityClass);
  // The Java exception has to end as a failed chunk with its text in the log, not as a C++
  // exception thrown through the Lua state.
  EXPECT_FALSE(host->state().DoString("SdkUtils.getWrapper()", "=sdk_test"));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "java.lang.ClassNotFoundException: com.Tovask.game.PlayerActivity"))
      << Last();
}

}  // namespace
