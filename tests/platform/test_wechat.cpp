/*
 * Tests WeChat login, sharing and payment against a local TLS server and the simulated Android
 * layer, together with the web payment events, the listener object and the XML reader and writer.
 * One test CA is made for the suite and each test makes it the trusted one. Serve then starts a
 * server and writes its address, ids and keys into the shared WxSettings, which WxSdkMgr works
 * from, so it has to run before a request is made. Tests compare three things: what the manager
 * returned, what the server or layer received, and what was logged.
 */
#include <algorithm>
#include <cctype>
#include <memory>

#include "engine/core/Log.h"
#include "engine/phone/AndroidLayer.h"
#include "engine/web/WebRequest.h"
#include "net/EncryptUtils.h"
#include "platform/WxSdkMgr.h"
#include "platform/WxXml.h"
#include "tests/platform/save_ads_fixture.h"
#include "tests/platform/wx_test_server.h"

using emberlyn::WxError;
using emberlyn::WxSdkMgr;
using emberlyn::WxSettings;
using platformtest::WxFakeOptions;
using platformtest::WxFakeServer;

namespace {

// MD5 as capital hex digits, the form in which the payment signature is expected. The lambda takes
// unsigned char because toupper is undefined for negative values.
std::string UpperMd5(const std::string& s) {
  std::string h = emberlyn::EncryptUtils::HashToMD5Hex(s);
  std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return std::toupper(c); });
  return h;
}

// The certificates are shared by the suite and only read; the server and the settings belong to
// the single test.
class WeChatTest : public platformtest::SaveAdsTest {
 protected:
  static void SetUpTestSuite() {
    // The folder holds the certificate and key files that each server is given, so it must last
    // until the suite ends.
    pkiDir = new emberlyn::testing::TempDir();
    pki = emberlyn::testing::MakeTestPki(pkiDir->path());
  }
  static void TearDownTestSuite() {
    delete pkiDir;
    pkiDir = nullptr;
  }
  void SetUp() override {
    ASSERT_FALSE(pki.caFile.empty()) << "openssl could not make the test CA";
    SaveAdsTest::SetUp();
    engine::WebConfig::SetCaFile(pki.caFile);
  }
  void TearDown() override {
    // The CA file is a setting of the whole process, so it is taken back or it would stay in force
    // for later tests.
    engine::WebConfig::SetCaFile("");
    PlatformTest::TearDown();
  }
  // A server with the given answers, trusted (or not), and the settings pointing at it.
  WxFakeServer& Serve(WxFakeOptions o = {}, bool trusted = true) {
    // The previous server is destroyed once the new one is built, so a reference from an earlier
    // Serve call ends here. With trusted false the server shows a certificate that the test CA did
    // not sign.
    server = std::make_unique<WxFakeServer>(o, trusted ? pki.certFile : pki.selfCertFile,
                                            trusted ? pki.keyFile : pki.selfKeyFile);
    auto& s = WxSettings::Instance();
    s.AppId = o.appId;
    s.AppSecret = o.appSecret;
    s.MerchantKey = o.merchantKey;
    s.OAuthBase = server->base();
    s.PayBase = server->base();
    return *server;
  }
  std::string Order(WxSdkMgr& mgr, const std::string& desc = "60 gems") {
    // The empty first argument stands for the merchant key in the settings. The notify address
    // contains an ampersand, so each order also needs escaping in its XML.
    return mgr.GetWxPayId("", "wx-app-0001", "mch-100", desc, "order-77", 600, "https://game.example/notify?a=1&b=2");
  }
  WxSdkMgr& Mgr() { return *WxSdkMgr::Create(); }

  static inline emberlyn::testing::TempDir* pkiDir = nullptr;
  static inline emberlyn::testing::TestPki pki;
  std::unique_ptr<WxFakeServer> server;
};

TEST_F(WeChatTest, UnifiedOrderIsSignedAndItsPrepayIdReturned) {
  auto& srv = Serve();
  engine::LogCapture log;
  // Texts that need escaping in XML; the signature covers the raw texts.
  EXPECT_EQ(Order(Mgr(), "60 <gems> & more"), "wx2026prepay0001");
  EXPECT_TRUE(srv.lastOrderSigned());
  auto order = srv.lastOrder();
  std::vector<std::string> names;
  for (const auto& f : order) names.push_back(f.first);
  // The fields are compared as a list, which also pins their order and rules out duplicates; the
  // signature comes last.
  std::vector<std::string> expected = {"appid",     "mch_id",           "body",       "nonce_str",  "out_trade_no",
                                       "total_fee", "spbill_create_ip", "notify_url", "trade_type", "sign"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(emberlyn::wxxml::Find(order, "body"), "60 <gems> & more");
  EXPECT_EQ(emberlyn::wxxml::Find(order, "total_fee"), "600");
  EXPECT_EQ(emberlyn::wxxml::Find(order, "trade_type"), "APP");
  // A missing nonce reads as 0 and fails the lower bound. Accepted values run from 10000 to
  // 999999.
  int nonce = std::stoi(emberlyn::wxxml::Find(order, "nonce_str").value_or("0"));
  EXPECT_GE(nonce, 10000);
  EXPECT_LT(nonce, 1000000);
  auto req = srv.server().seen().back();
  EXPECT_EQ(req.Header("Content-Type"), "text/xml");
  EXPECT_EQ(req.Header("Content-Length"), std::to_string(req.body.size()));
  EXPECT_TRUE(log.Contains("post xml:" + srv.base() + "/pay/unifiedorder"));
  EXPECT_TRUE(log.Contains("result:"));
}

TEST_F(WeChatTest, RepliesThatMustNotGiveAPrepayId) {
  struct Case {
    const char* name;
    WxFakeOptions::Order order;
    const char* error;
  };
  // The cases fail one stage later each time: the reply itself, the order's result, the signature,
  // and a reply that lacks the id. Each gives an empty string with its own error line, and none
  // throws.
  const Case cases[] = {
      {"FAIL reply", WxFakeOptions::Order::Fail, "unified order failed: busy"},
      {"result FAIL", WxFakeOptions::Order::ResultFail, "unified order refused: order paid"},
      {"bad signature", WxFakeOptions::Order::BadSignature, "signature does not verify"},
      {"no prepay_id", WxFakeOptions::Order::NoPrepayId, "has no prepay_id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WxFakeOptions o;
    o.order = c.order;
    Serve(o);
    engine::LogCapture log;
    EXPECT_EQ(Order(Mgr()), "");
    EXPECT_TRUE(log.Contains(engine::LogType::Error, c.error));
  }
}

// The peer decides how long its reply is; the log keeps a bounded part of it.
TEST_F(WeChatTest, ALongReplyIsLoggedCut) {
  WxFakeOptions o;
  o.order = WxFakeOptions::Order::Fail;
  o.failMessage = std::string(100000, 'x');
  Serve(o);
  engine::LogCapture log;
  EXPECT_EQ(Order(Mgr()), "");
  EXPECT_TRUE(log.Contains("result:"));
  // Cutting must leave the start of the message, which says what went wrong.
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "unified order failed: xxx"));
  for (const auto& line : log.lines()) EXPECT_LT(line.size(), 1000u) << line.substr(0, 80);
}

TEST_F(WeChatTest, AWrongMerchantKeyIsRefusedByTheServer) {
  Serve();
  // Set after Serve, which would write the right key back. The server keeps the key from its
  // options, so the two signatures differ.
  WxSettings::Instance().MerchantKey = "not-the-merchant-key";
  engine::LogCapture log;
  EXPECT_EQ(Order(Mgr()), "");
  EXPECT_FALSE(server->lastOrderSigned());
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "unified order failed"));
}

TEST_F(WeChatTest, MissingSettingsFailWithAClearMessage) {
  Serve();
  auto& s = WxSettings::Instance();
  s.MerchantKey.clear();
  auto& mgr = Mgr();
  try {
    Order(mgr);
    ADD_FAILURE() << "no error";
  } catch (const WxError& e) {
    EXPECT_NE(std::string(e.what()).find("merchant key"), std::string::npos);
  }
  // PayWx signs its own request to the phone and so needs the merchant key as well.
  EXPECT_THROW(mgr.PayWx("", "wx-app-0001", "mch-100", "p"), WxError);
  // The caller's key still works where no key is configured.
  EXPECT_EQ(mgr.GetWxPayId(WxFakeOptions{}.merchantKey, "wx-app-0001", "mch-100", "d", "o", 1, "n"),
            "wx2026prepay0001");
  s.AppSecret.clear();
  try {
    mgr.GetAcessToken("code-1");
    ADD_FAILURE() << "no error";
  } catch (const WxError& e) {
    EXPECT_NE(std::string(e.what()).find("app secret"), std::string::npos);
  }
  // Only the order with the caller's own key reached the server. The calls with missing settings
  // must stop before anything is sent, or the count would be higher.
  EXPECT_EQ(server->server().requestCount(), 1);
}

TEST_F(WeChatTest, AccessTokenRequestEscapesItsValues) {
  auto& srv = Serve();
  // Outer blanks are trimmed and the rest is escaped. Unescaped, the & would begin a new parameter
  // and the # would cut off the query, and the server would see only c0de.
  std::string reply = Mgr().GetAcessToken("  c0de&x=1#frag  ");
  EXPECT_NE(reply.find("ACCESS-TOKEN-45c48cce2e2d7fbd"), std::string::npos);
  EXPECT_EQ(srv.lastCode(), "c0de&x=1#frag");
}

TEST_F(WeChatTest, AnUntrustedCertificateIsRefused) {
  Serve({}, /*trusted=*/false);
  auto& mgr = Mgr();
  // Without a reply the token and order calls throw, while the plain PostXmlToUrl returns an empty
  // string.
  EXPECT_THROW(mgr.GetAcessToken("code-1"), WxError);
  EXPECT_THROW(Order(mgr), WxError);  // no reply at all
  EXPECT_EQ(mgr.PostXmlToUrl(WxSdkMgr::GetPrePayIdUrl(), "<xml/>", "UTF-8"), "");
  // The certificate is refused during the TLS handshake, before an HTTP request is sent, so the
  // server counts none.
  EXPECT_EQ(server->server().requestCount(), 0);
}

TEST_F(WeChatTest, SecretsTokensAndLoginCodesNeverReachTheLog) {
  WxFakeOptions o;
  Serve(o);
  engine::LogCapture log;
  auto& mgr = Mgr();
  ASSERT_TRUE(mgr.InitWx(o.appId));
  std::string json;
  mgr.OnLoginResult = [&](const std::string& j) { json = j; };
  mgr.LoginWx();
  // The login answer arrives in a later frame, so frames have to run until the callback has filled
  // json.
  ASSERT_TRUE(RunUntil([&] { return !json.empty(); }));
  EXPECT_EQ(json, engine::phone::AndroidLayer::script().wxLoginResult);  // the scripts get the whole answer
  mgr.GetAcessToken("wx-code-0001");
  Order(mgr);
  mgr.PayWx("", o.appId, "mch-100", "wx2026prepay0001");
  // Failures log too; their lines must be as clean.
  Serve({}, false);
  EXPECT_THROW(mgr.GetAcessToken("wx-code-0001"), WxError);
  // Shows that the login was logged at all; otherwise the search below could pass on a log that
  // lacks the lines in question.
  ASSERT_TRUE(log.Contains("OnWxLogin:"));
  for (const auto& line : log.lines()) {
    // The token path is on the list too, because a logged request address would carry the app
    // secret and the login code in its query.
    for (const std::string& secret : {o.appSecret, o.merchantKey, o.accessToken, std::string("wx-code-0001"),
                                      std::string("/sns/oauth2/access_token")}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

TEST_F(WeChatTest, PhoneCallsOfTheBridge) {
  using engine::phone::JavaBridge;
  using engine::phone::JCall;
  // No server is started: these calls go to the phone layer only.
  auto& mgr = Mgr();
  EXPECT_EQ(mgr.gameObject()->name(), "WxSdkMgr");
  engine::LogCapture log;
  EXPECT_FALSE(mgr.InitWx(""));
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "null appid for WxSdkMgr"));
  ASSERT_TRUE(mgr.InitWx("wx-app-0001"));
  std::string shared;
  mgr.OnShareResult = [&](const std::string& j) { shared = j; };
  mgr.ShareUrlWx("https://x.example", "T", "C", true);
  ASSERT_TRUE(RunUntil([&] { return !shared.empty(); }));
  EXPECT_TRUE(log.Contains("OnWxShare:"));
  mgr.ShareImageWx("/tmp/shot.png", "T2", "C2", false);
  // Serve did not run, so the key that PayWx signs with is set here by hand.
  WxSettings::Instance().MerchantKey = "mk";
  mgr.PayWx("", "wx-app-0001", "mch-100", "prepay-5");

  // Finds the first recorded call of that name. If there is none it returns an empty JCall, on
  // which at() throws, so the test fails without reading past the end.
  auto find = [](const std::string& m) {
    for (const auto& c : JavaBridge::calls())
      if (c.kind == JCall::Kind::Call && c.member == m) return c;
    return JCall{};
  };
  auto text = [](const JCall& c, size_t i) { return c.args.at(i).asString(); };
  auto reg = find("RegisterWx");
  EXPECT_EQ(text(reg, 0), "wx-app-0001");
  EXPECT_EQ(text(reg, 1), "WxSdkMgr");
  auto net = find("ShareWxNet");
  EXPECT_EQ(text(net, 0), "T");
  EXPECT_EQ(text(net, 2), "https://x.example");
  EXPECT_TRUE(net.args.at(3).asBool());
  auto img = find("ShareScreenImageToWx");
  EXPECT_EQ(text(img, 0), "/tmp/shot.png");
  EXPECT_FALSE(img.args.at(3).asBool());
  auto pay = find("PayToWx");
  ASSERT_EQ(pay.args.size(), 6u);
  // PayWx makes the nonce and time stamp itself, so both are taken from the recorded call and the
  // signature is worked out again from them.
  std::string nonce = text(pay, 3), stamp = text(pay, 4);
  // The names are in alphabetical order and the merchant key follows at the end. The value of
  // package itself contains an equals sign, and it goes in as it is.
  EXPECT_EQ(text(pay, 5), UpperMd5("appid=wx-app-0001&noncestr=" + nonce + "&package=Sign=WXPay&partnerid=mch-100" +
                                   "&prepayid=prepay-5&timestamp=" + stamp + "&key=mk"));
  EXPECT_TRUE(log.Contains("timeStr:" + stamp));
}

TEST_F(WeChatTest, WebPaymentAnswersReachTheirEvents) {
  for (bool succeeds : {true, false}) {
    SCOPED_TRACE(succeeds);
    // Each outcome gets a new engine, so no manager or pending answer of the first round can count
    // in the second. The set-up is repeated by hand because the fixture runs it only once per
    // test.
    engine::Engine::Reset();
    SaveAdsTest::SetUp();
    engine::phone::AndroidLayer::script().webPaySucceeds = succeeds;
    auto* pay = emberlyn::PayManager::Create();
    EXPECT_EQ(pay->gameObject()->name(), "PayManager");
    int ok = 0, fail = 0;
    pay->OnPaySuccessEvent = [&] { ++ok; };
    pay->OnPayFailEvent = [&] { ++fail; };
    pay->InitPay("pay-app");
    pay->Pay("order-1", "gems", 600);
    ASSERT_TRUE(RunUntil([&] { return ok + fail > 0; }));
    // Gives a second or an opposite event the chance to arrive before the counts are checked as
    // exactly 1 and 0.
    Settle(2);
    EXPECT_EQ(ok, succeeds ? 1 : 0);
    EXPECT_EQ(fail, succeeds ? 0 : 1);
  }
}

TEST(SdkListenerTest, OneListenerObjectThatASceneChangeRemoves) {
  // This test has no fixture, so it resets the engine itself, here and at the end, and leaves no
  // object to other tests.
  engine::Engine::Reset();
  auto* a = emberlyn::SdkListener::Instance();
  EXPECT_EQ(a, emberlyn::SdkListener::Instance());
  EXPECT_EQ(a->gameObject()->name(), "SdkListener");
  engine::Engine::Get().SendMessage("SdkListener", "OnSdkMsg", "hello");
  engine::Engine::Get().Frame();
  engine::Engine::Get().UnloadScene();
  // A frame runs after the unload so that the object's removal has taken effect before the search.
  engine::Engine::Get().Frame();
  EXPECT_EQ(engine::GameObject::Find("SdkListener"), nullptr);
  engine::Engine::Reset();
}

TEST(WxXmlTest, ParsesWhatThePaymentServiceSendsAndRejectsTheRest) {
  // CDATA is taken raw, entities are decoded (&#20320; is the character 你), an empty element gives
  // an empty text, and comments and the blanks between elements are ignored.
  auto ok = emberlyn::wxxml::Parse(
      "<?xml version=\"1.0\"?>\n<xml>\n <a><![CDATA[x<y]]></a>\n <b>1 &amp; 2 &#20320;</b><c/><!-- note --></xml>\n");
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, (emberlyn::wxxml::Fields{{"a", "x<y"}, {"b", "1 & 2 你"}, {"c", ""}}));
  // In order: empty input, an open root, another root name, mismatched tags, a nested element, an
  // unknown entity, an open CDATA section, text after the root, and a DOCTYPE.
  for (const char* bad :
       {"", "<xml>", "<root></root>", "<xml><a>1</b></xml>", "<xml><a><b>1</b></a></xml>", "<xml><a>&bogus;</a></xml>",
        "<xml><a><![CDATA[open</a></xml>", "<xml></xml>trailing", "<!DOCTYPE x><xml></xml>"}) {
    EXPECT_FALSE(emberlyn::wxxml::Parse(bad)) << bad;
  }
  // Covers the five characters for which XML defines named entities; parsing the result must give
  // the same text back.
  std::string doc = emberlyn::wxxml::Write({{"k", "<&'\">"}});
  EXPECT_EQ(doc, "<xml><k>&lt;&amp;&apos;&quot;&gt;</k></xml>");
  EXPECT_EQ(emberlyn::wxxml::Find(*emberlyn::wxxml::Parse(doc), "k"), "<&'\">");
}

}  // namespace
