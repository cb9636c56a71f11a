/*
 * Checks the HTTP helpers against a local server whose reply echoes the request between runs of
 * white space, so one string shows both what was sent and whether it was trimmed. Synchronous
 * calls return an optional and log a warning on failure; asynchronous ones report through a
 * callback that arrives while engine frames are pumped. The CA file, the time-out and the list of
 * network addresses are static state shared by the tests, so they are put back after use.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/AppBehaviour.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/web/WebRequest.h"
#include "net/HttpHelper.h"
#include "net/NetUtils.h"
#include "tests/engine/test_web_server.h"
#include "tests/support/frame_pump.h"
#include "tests/support/temp_dir.h"

using emberlyn::HttpHelper;
using emberlyn::NetUtils;
using emberlyn::testing::HttpTestRequest;
using emberlyn::testing::HttpTestResponse;
using emberlyn::testing::RunUntil;
using emberlyn::testing::TestHttpServer;

namespace {

HttpTestResponse Answer(const HttpTestRequest& r) {
  HttpTestResponse resp;
  if (r.target == "/error") {
    // The error reply has a body too, so a caller that looked only at the body would take it for a
    // success.
    resp.status = 500;
    resp.reason = "Internal Server Error";
    resp.body = "broken";
  } else if (r.target == "/big") {
    resp.body = std::string(300000, 'b');
  } else {
    // For a GET without content type or body this is "GET" with blanks on both sides, which the
    // synchronous calls trim to "GET".
    resp.body = "\r\n\n  " + r.method + " " + r.Header("Content-Type") + " " + r.body + " \t\r\n\r\n";
  }
  return resp;
}

class HttpHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    engine::WebConfig::SetCaFile("");
    // Five seconds bounds a request that hangs; TearDown sets the value back to 100000.
    HttpHelper::TimeoutMs = 5000;
  }
  void TearDown() override {
    engine::Engine::Reset();
    engine::WebConfig::SetCaFile("");
    HttpHelper::TimeoutMs = 100000;
  }
};

TEST_F(HttpHelperTest, SynchronousRequestsTrimTheReplyAndFailWithOneWarning) {
  TestHttpServer server(Answer);
  // value_or turns a missing reply into readable text, so a failed request shows up as a plain
  // mismatch.
  EXPECT_EQ(HttpHelper::GetFromUrl(server.url("/get")).value_or("<null>"), "GET");
  EXPECT_EQ(HttpHelper::PostDataToUrl(server.url("/form"), "a=1&b=2").value_or("<null>"),
            "POST application/x-www-form-urlencoded a=1&b=2");
  EXPECT_EQ(HttpHelper::PostJsonToUrl(server.url("/json"), "{\"k\":1}").value_or("<null>"),
            "POST application/json {\"k\":1}");
  for (auto& r : server.seen()) {
    EXPECT_EQ(r.version, "HTTP/1.1");
    EXPECT_EQ(r.Header("Connection"), "close");
  }
  struct Case {
    std::function<std::optional<std::string>()> call;
  };
  // Two error statuses, a malformed URL and a connect to a port where no server is expected: each
  // must end in an empty optional.
  for (auto& call : std::vector<std::function<std::optional<std::string>()>>{
           [&] { return HttpHelper::PostDataToUrl(server.url("/error"), "x"); },
           [&] { return HttpHelper::GetFromUrl(server.url("/error")); },
           [&] { return HttpHelper::GetFromUrl("not a url"); },
           [&] { return HttpHelper::PostJsonToUrl("http://127.0.0.1:1/", "{}"); }}) {
    // A new capture for each call, so the count of one holds per failure and not for the sum.
    engine::LogCapture log;
    EXPECT_FALSE(call().has_value());
    EXPECT_EQ(log.lines(engine::LogType::Warning).size(), 1u);
  }
}

TEST_F(HttpHelperTest, HttpsGetVerifiesAndUsesHttp10) {
  emberlyn::testing::TempDir dir;
  auto pki = emberlyn::testing::MakeTestPki(dir.path());
  // Without a CA file the checks below would say nothing about verification, so the test stops
  // here.
  ASSERT_FALSE(pki.caFile.empty());
  TestHttpServer good(Answer, pki.certFile, pki.keyFile);
  TestHttpServer self(Answer, pki.selfCertFile, pki.selfKeyFile);
  // Only the first server's certificate is expected to verify against this CA; the second one is
  // self-signed.
  engine::WebConfig::SetCaFile(pki.caFile);
  EXPECT_EQ(HttpHelper::GetFromUrl(good.url("/x")).value_or("<null>"), "GET");
  ASSERT_EQ(good.seen().size(), 1u);
  EXPECT_EQ(good.seen()[0].version, "HTTP/1.0");
  engine::LogCapture log;
  EXPECT_FALSE(HttpHelper::GetFromUrl(self.url("/x")).has_value());
  // Verification fails in the handshake, before a request is written, so the server has seen none.
  EXPECT_EQ(self.requestCount(), 0);
  EXPECT_EQ(log.lines(engine::LogType::Warning).size(), 1u);
}

TEST_F(HttpHelperTest, PostAsyncCallsBackOnceOnTheMainThreadThroughTheActionQueue) {
  auto* app = engine::GameObject::Create("App")->AddComponent<emberlyn::AppBehaviour>();
  ASSERT_EQ(emberlyn::AppBehaviour::Instance(), app);
  TestHttpServer server(Answer);
  struct Outcome {
    int calls = 0;
    bool ok = false;
    std::string text;
    std::thread::id thread;
  };
  auto run = [&](const std::string& url, const std::string& body) {
    // Shared with the callback, so a late call would still write to live memory after run has
    // returned.
    auto o = std::make_shared<Outcome>();
    HttpHelper::PostAsync(url, body, "text/plain", [o](bool ok, const std::string& text) {
      ++o->calls;
      o->ok = ok;
      o->text = text;
      o->thread = std::this_thread::get_id();
    });
    EXPECT_TRUE(RunUntil([&] { return o->calls > 0; }));
    // Extra frames give a wrongly repeated callback the chance to raise calls above one.
    for (int i = 0; i < 5; ++i) engine::Engine::Get().Frame();
    return o;
  };
  auto ok = run(server.url("/p"), "hello");
  EXPECT_EQ(ok->calls, 1);
  EXPECT_TRUE(ok->ok);
  EXPECT_EQ(ok->text, "\r\n\n  POST text/plain hello \t\r\n\r\n");  // the async reply is not trimmed
  EXPECT_EQ(ok->thread, std::this_thread::get_id());
  auto big = run(server.url("/big"), "");
  EXPECT_EQ(big->text.size(), 300000u);
  auto refused = run("http://127.0.0.1:1/", "x");
  EXPECT_EQ(refused->calls, 1);
  EXPECT_FALSE(refused->ok);
  EXPECT_FALSE(refused->text.empty());
  EXPECT_EQ(HttpHelper::PendingCount(), 0u);
  // An unsupported scheme is refused in the call itself, not through the callback.
  EXPECT_THROW(HttpHelper::PostAsync("ftp://x/", "", "text/plain", nullptr), std::invalid_argument);
}

TEST_F(HttpHelperTest, CurrentAddressAndReachability) {
  // With both listed, the second address is returned and not the loopback one; an empty list gives
  // an empty string.
  engine::SystemInfo::networkAddresses = {"127.0.0.1", "192.168.1.20"};
  EXPECT_EQ(NetUtils::GetCurIp(), "192.168.1.20");
  engine::SystemInfo::networkAddresses.clear();
  EXPECT_EQ(NetUtils::GetCurIp(), "");
  // Puts the static address list back, so later tests do not see the emptied one.
  engine::SystemInfo::Reset();
  for (auto r : {engine::NetworkReachability::NotReachable, engine::NetworkReachability::ReachableViaCarrierDataNetwork,
                 engine::NetworkReachability::ReachableViaLocalAreaNetwork}) {
    engine::Application::SetInternetReachability(r);
    EXPECT_EQ(NetUtils::GetCurNetReachability(), static_cast<int>(r));
  }
}

}  // namespace
