/*
 * Drives a GameNetClient against a GameServer in the same process, over sockets, HTTP and HTTPS.
 * The fixture creates the client and collects its packages in got and its errors in errors; a test
 * then sets the URL, which picks the transport, sends, and pumps engine frames until the outcome
 * shows. In HTTP mode a built-in action answers through the callback given to Send, while socket
 * replies and script-written requests arrive in OnGetMsg. Socket timings, the over-time limit, the
 * engine clock and GameSetting are shared by the tests, so SetUp sets the values they rely on
 * before each one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/AppConst.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/web/WebRequest.h"
#include "net/GameNetClient.h"
#include "tests/engine/test_web_server.h"
#include "tests/support/frame_pump.h"
#include "tests/support/temp_dir.h"
#include "tools/GameServer.h"

using emberlyn::ActionParam;
using emberlyn::ActionResult;
using emberlyn::GameNetClient;
using emberlyn::GameSetting;
using emberlyn::SocketPackage;
using emberlyn::testing::RunUntil;
using emberlyn::tools::GameServer;
using emberlyn::tools::GameServerFaults;
using emberlyn::tools::GameServerOptions;

namespace {

// Pumps frames for a fixed real time instead of until a condition holds. Tests use it after the
// expected event, to give an unwanted second event the chance to show up.
void RunFor(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    engine::Engine::Get().Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// One call of NetErrorCallback. Keeping the calls in a vector lets a test check that exactly one
// error came, not just the last text.
struct NetError {
  int32_t type, actionId;
  std::string msg;
};

class ClientTest : public ::testing::Test {
 protected:
  // The engine is reset before Create, so no object of an earlier test is left when the client is
  // made. The timings have to be shortened before a URL is opened, since they are the defaults for
  // new connections.
  void SetUp() override {
    engine::Engine::Reset();
    engine::Clock::ClearNow();
    GameSetting::Instance().Pid = "player1";
    GameSetting::Instance().Password = "secret";
    GameNetClient::OVER_TIME = 30;
    auto& t = emberlyn::SocketConnect::DefaultTimings();
    // A copy, taken before the reference t is written through; TearDown restores from it.
    saved_ = t;
    t.heartbeatMs = 150;
    t.sendTimeoutMs = 500;
    t.connectTimeoutMs = 1000;
    client = GameNetClient::Create();
    // Must equal signKey in Options(), or the server would not report signatureOk.
    client->Writer().SetMd5Key("sign-key");
    client->NetErrorCallback = [this](int32_t type, int32_t id, const std::string& msg) {
      errors.push_back({type, id, msg});
    };
    client->OnGetMsg = [this](std::shared_ptr<SocketPackage> p) {
      // Packages with action id 1 are left out, so got[0] and the size of got speak only of the
      // actions a test sent or the server pushed.
      if (p->ActionId != 1) got.push_back(p);
    };
  }
  void TearDown() override {
    engine::Engine::Reset();
    engine::Clock::ClearNow();
    emberlyn::SocketConnect::DefaultTimings() = saved_;
    GameNetClient::OVER_TIME = 30;
    engine::WebConfig::SetCaFile("");
  }
  static GameServerOptions Options() {
    GameServerOptions o;
    o.signKey = "sign-key";
    // The server needs the key the client encrypts with, otherwise the login of player1 could not
    // match the account below.
    o.passwordKey = GameSetting::Instance().ClientPasswordKey();
    o.accounts = {{"player1", "secret"}};
    return o;
  }
  // Sends a built-in action and waits for its callback (HTTP mode).
  std::shared_ptr<ActionResult> SendAndWait(int32_t id, std::shared_ptr<ActionParam> p = nullptr) {
    bool called = false;
    std::shared_ptr<ActionResult> result;
    client->Send(
        id,
        [&](std::shared_ptr<ActionResult> r) {
          called = true;
          result = r;
        },
        p, false);
    EXPECT_TRUE(RunUntil([&] { return called || !errors.empty(); }));
    return result;
  }

  GameNetClient* client = nullptr;
  std::vector<std::shared_ptr<SocketPackage>> got;
  std::vector<NetError> errors;
  emberlyn::SocketTimings saved_;
};

TEST_F(ClientTest, UrlChoosesTheMode) {
  struct Case {
    std::optional<std::string> url;
    bool socket;
  };
  for (const Case& c : std::vector<Case>{{"127.0.0.1:9000", true},
                                         {"http://127.0.0.1:9000/game", false},
                                         {"https://example.org/", false},
                                         {"HTTP://127.0.0.1:9000/", true},
                                         {std::nullopt, false}}) {
    SCOPED_TRACE(c.url.value_or("<null>"));
    client->SetUrl(c.url);
    EXPECT_EQ(client->IsSocket, c.socket);
    EXPECT_EQ(client->Writer().IsSocket(), c.socket);
  }
  // The last case left both flags false, so a true value in the writer could only come from this
  // assignment.
  client->IsSocket = true;  // the property alone leaves the writer as it is
  EXPECT_FALSE(client->Writer().IsSocket());
  EXPECT_EQ(engine::GameObject::Find("GameNetClient"), client->gameObject());
  EXPECT_EQ(GameNetClient::Instance(), client);
}

TEST_F(ClientTest, TheClientStartsWithTheInitialHandlersAndFormatter) {
  // Added straight to an object of its own, without GameNetClient::Create and without the
  // fixture's callbacks, so the handlers seen here are the ones the component starts with.
  auto* other = engine::GameObject::Create("Other")->AddComponent<GameNetClient>();
  ASSERT_TRUE(other->RequestNotify);
  // Nothing to compare: the initial handler just has to accept the call.
  other->RequestNotify(GameNetClient::Status::eStartRequest);
  EXPECT_TRUE(other->HeadFormater);
  ASSERT_TRUE(other->NetErrorCallback);
  engine::LogCapture log;
  other->OnNetError(1008, "boom");
  EXPECT_TRUE(log.Contains("Net error:1008-boom"));
}

TEST_F(ClientTest, BadUrlAndUnknownActionsAreReported) {
  engine::LogCapture log;
  // Without an http prefix this is a socket address, but it has two colons where host:port has
  // one. Open logs the error and leaves Socket() null instead of throwing.
  client->SetUrl("127.0.0.1:1:2");
  client->Open();
  EXPECT_TRUE(log.Contains("Url is error:127.0.0.1:1:2"));
  EXPECT_EQ(client->Socket(), nullptr);
  // Sends with that URL still use up what was written, so it cannot join a later request.
  client->Writer().WriteString("UserName", "hero");
  client->SendCurAction(1005);
  EXPECT_EQ(client->Writer().UserData().find("UserName"), std::string::npos);
  // The built-in login writes DeviceID itself, so this covers pairs written by an action as well
  // as those written by hand above.
  client->Send(1001, nullptr, nullptr, false);
  EXPECT_EQ(client->Writer().UserData().find("DeviceID"), std::string::npos);
  EXPECT_EQ(client->Socket(), nullptr);
  try {
    client->Send(42, nullptr, nullptr, false);
    // Reached only if Send returned normally; an unknown id has to throw before this line.
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Not found 42 of GameAction object.");
  }
  // A push of an action without class is logged, not raised.
  auto p = std::make_shared<SocketPackage>();
  p->ActionId = 77;
  client->OnPushCallback(p);
  EXPECT_TRUE(log.Contains("Not found 77 of GameAction object."));
  // A package without reader is not decoded, with or without a filter.
  p->ActionId = 1008;
  client->OnPushCallback(p);
  client->CommonCallback = [](emberlyn::NetReader&) { return true; };
  // The first failure came from OnPushCallback without a filter, this one comes through
  // OnSocketRespond with CommonCallback set. Each logs the text once, hence the count of 2.
  client->OnSocketRespond(p);
  EXPECT_EQ(log.Count("Decode package fail."), 2);
}

// Replies carry the message id of their request and pushes carry 0, and both land in got. With a
// push interval of 60 ms the two kinds mix, so the test separates them by MsgId before it compares
// anything.
TEST_F(ClientTest, SocketModeLoginRoleInfoPushesAndNotifications) {
  auto opt = Options();
  opt.pushIntervalMs = 60;
  GameServer server(opt);
  int connected = 0;
  client->OnConnected = [&] { ++connected; };
  client->SetUrl(server.socketUrl());
  bool called = false;
  client->Send(
      1001, [&](std::shared_ptr<ActionResult>) { called = true; }, nullptr, true);
  client->Send(1008, nullptr, nullptr, false);
  ASSERT_TRUE(RunUntil([&] {
    int replies = 0;
    // The comparison adds 1 for a reply and 0 for a push, so pushes cannot end the wait early.
    for (auto& p : got) replies += p->MsgId != 0;
    return replies >= 2;
  }));
  EXPECT_EQ(connected, 1);
  EXPECT_FALSE(called);  // socket replies reach OnGetMsg only
  std::vector<int32_t> replies;
  for (auto& p : got) {
    if (p->MsgId != 0) replies.push_back(p->ActionId);
  }
  EXPECT_EQ(replies, (std::vector<int32_t>{1001, 1008}));
  auto reqs = server.requests();
  ASSERT_GE(reqs.size(), 2u);
  // Looked up by action id, as the server may have logged other requests before or between these
  // two.
  auto login = std::find_if(reqs.begin(), reqs.end(), [](auto& r) { return r.actionId == 1001; });
  ASSERT_NE(login, reqs.end());
  EXPECT_TRUE(login->signatureOk);
  EXPECT_EQ(login->Param("Pid"), "player1");
  std::vector<std::string> keys;
  for (auto& [k, v] : login->params) keys.push_back(k);
  // Pins the order on the wire, not only the set of keys: the common pairs come first, then
  // actionId, then what the login action adds.
  EXPECT_EQ(keys, (std::vector<std::string>{"MsgId", "Sid", "Uid", "St", "actionId", "Pid", "Pwd", "DeviceID"}));
  auto first = std::find_if(got.begin(), got.end(), [](auto& p) { return p->ActionId == 1001; });
  EXPECT_EQ((*first)->ErrorCode, 0);
  EXPECT_EQ((*first)->Reader->ReadString().value_or(""), "S-player1");

  // Pushes arrive with message id 0; decoding one stores the role name.
  ASSERT_TRUE(RunUntil([&] {
    return std::any_of(got.begin(), got.end(), [](auto& p) { return p->MsgId == 0 && p->ActionId == 1008; });
  }));
  auto push = *std::find_if(got.begin(), got.end(), [](auto& p) { return p->MsgId == 0; });
  // Emptied first, so the name checked below must come from decoding this push.
  GameSetting::Instance().RoleName.clear();
  client->OnPushCallback(push);
  EXPECT_EQ(GameSetting::Instance().RoleName, "勇者");
}

// While a callback is unset, the client keeps what it would have told: packages stay in the
// socket's queue and the disconnection stays flagged. Setting the callback later delivers them on
// a following frame.
TEST_F(ClientTest, QueuedPackagesAndFlagsWaitForTheirCallbacks) {
  GameServer server(Options());
  client->SetUrl(server.socketUrl());
  client->OnGetMsg = nullptr;
  for (int i = 0; i < 3; ++i) client->Send(1002, nullptr, nullptr, false);
  ASSERT_TRUE(RunUntil([&] { return client->Socket()->QueuedCount() >= 3; }));
  // These frames run with OnGetMsg unset. A client that drained the queue without a handler would
  // lose the three packages here.
  RunFor(20);
  std::vector<int32_t> order;
  client->OnGetMsg = [&](std::shared_ptr<SocketPackage> p) {
    if (p->ActionId == 1002) order.push_back(p->MsgId);
  };
  // A single frame must deliver the whole queue, since the size is checked right after it. Rising
  // message ids then show that packages come out in the order they were sent.
  engine::Engine::Get().Frame();
  ASSERT_EQ(order.size(), 3u);
  EXPECT_LT(order[0], order[1]);
  EXPECT_LT(order[1], order[2]);

  // A drop while OnDisconnected is unset is told once it is set; the heartbeat reconnects.
  server.DropAll();
  ASSERT_TRUE(RunUntil([&] { return client->Socket()->NewDisconnection.load(); }));
  // The flag must survive these frames, because OnDisconnected is still unset.
  RunFor(10);
  std::vector<std::string> drops;
  int reconnects = 0;
  client->OnDisconnected = [&](const std::string& m) { drops.push_back(m); };
  client->OnConnected = [&] { ++reconnects; };
  ASSERT_TRUE(RunUntil([&] { return !drops.empty() && reconnects > 0; }));
  // One drop is told exactly once, even though several frames pass before the reconnect is seen.
  EXPECT_EQ(drops, std::vector<std::string>{"Error"});
}

// The pairs are written while no connection exists, and SendCurAction opens it. Opening must not
// clear the writer, or UserName would be lost before the request goes out.
TEST_F(ClientTest, ScriptWrittenRequestBeforeOpenKeepsItsParameters) {
  GameServer server(Options());
  client->SetUrl(server.socketUrl());
  client->Writer().WriteActionId(1005);
  client->Writer().WriteString("UserName", "hero");
  client->SendCurAction(1005);
  ASSERT_TRUE(RunUntil([&] { return !got.empty(); }));
  EXPECT_EQ(got[0]->ActionId, 1005);
  EXPECT_EQ(got[0]->ErrorCode, 0);
  EXPECT_EQ(server.requestCount(1005), 1);
}

// A drop leaves the heartbeat timer running so that it can reconnect. Quit has to stop it even
// then, or it would open connections after the application ended.
TEST_F(ClientTest, QuitStopsTheHeartbeatEvenAfterADrop) {
  GameServer server(Options());
  client->SetUrl(server.socketUrl());
  client->Open();
  auto* sock = client->Socket();
  ASSERT_TRUE(RunUntil([&] { return server.openConnections() == 1; }));
  server.DropAll();
  // With the listener closed the heartbeat cannot reconnect, so the connection is still down when
  // Quit is called.
  server.StopListening();
  ASSERT_TRUE(RunUntil([&] { return sock->NewDisconnection.load(); }));
  EXPECT_TRUE(sock->HasHeartbeatTimer());
  engine::Engine::Get().Quit();
  EXPECT_FALSE(sock->HasHeartbeatTimer());
  int conns = server.connectionCount();
  server.StartListening();
  // More than two heartbeat periods of 150 ms. The server listens again by now, so a timer still
  // alive would raise the connection count.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(server.connectionCount(), conns);
}

TEST_F(ClientTest, HttpModeLoginRoleInfoAndScriptRequests) {
  // Each round has its own server, so SetUrl also moves the same client to a new port. Only the
  // replies are compressed; the requests are the same in both rounds.
  for (bool gzip : {false, true}) {
    SCOPED_TRACE(gzip ? "gzip" : "plain");
    GameServer server(Options());
    GameServerFaults f;
    f.gzipReplies = gzip;
    server.SetFaults(f);
    client->SetUrl(server.httpUrl());
    std::vector<GameNetClient::Status> notes;
    client->RequestNotify = [&](GameNetClient::Status s) { notes.push_back(s); };
    bool done = false;
    std::shared_ptr<ActionResult> login;
    client->Send(
        1001,
        [&](std::shared_ptr<ActionResult> r) {
          login = r;
          done = true;
        },
        nullptr, true);
    ASSERT_TRUE(RunUntil([&] { return done; }));
    ASSERT_TRUE(login);
    EXPECT_EQ(login->Get<std::string>("SessionID"), "S-player1");
    EXPECT_TRUE(login->Get<bool>("AnyRole"));
    EXPECT_EQ(login->Get<int32_t>("ChatRoomt"), 7);
    // The last argument of Send was true, which asks for these notes: one at the start and one at
    // the end, in that order.
    EXPECT_EQ(notes, (std::vector<GameNetClient::Status>{GameNetClient::Status::eStartRequest,
                                                         GameNetClient::Status::eEndRequest}));
    GameSetting::Instance().RoleName.clear();
    auto role = SendAndWait(1008);
    ASSERT_TRUE(role);
    EXPECT_EQ(role->Get<int32_t>("RoleID"), 42);
    EXPECT_EQ(role->Get<uint8_t>("Sex"), 1);
    EXPECT_EQ(GameSetting::Instance().RoleName, "勇者");
    auto p = std::make_shared<ActionParam>();
    // Parameter names are looked up without regard to case: ROLENAME here is found by the action
    // and travels as UserName.
    p->Set("ROLENAME", std::string("hero"));
    p->Set("Sex", std::string("1"));
    p->Set("HeadID", std::string("3"));
    EXPECT_TRUE(SendAndWait(1005, p));
    EXPECT_EQ(server.requests().back().Param("UserName"), "hero");

    // A request written by hand has no result callback, so its reply comes as a package through
    // OnGetMsg in HTTP mode too.
    client->Writer().WriteActionId(1002);
    client->SendCurAction(1002);
    ASSERT_TRUE(RunUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got[0]->ActionId, 1002);
    EXPECT_EQ(got[0]->Reader->ReadString().value_or("").substr(0, 1), "P");
    // Needed for the next round: a package left here would satisfy its wait before the reply
    // arrived.
    got.clear();
    EXPECT_TRUE(errors.empty());
    for (auto& r : server.requests()) EXPECT_TRUE(r.http && r.signatureOk);
  }
}

// For a failed request the error callback runs once and the result callback not at all, whether
// the server refused, the reply was malformed or the connection broke. The type is 0 in each of
// these cases, so only the text tells them apart.
TEST_F(ClientTest, HttpErrorsReachTheErrorCallback) {
  GameServer server(Options());
  client->SetUrl(server.httpUrl());
  struct Case {
    const char* name;
    GameServerFaults f;
    std::string password;
    std::string want;  // empty: any text
  };
  std::vector<Case> cases(4);
  cases[0] = {"non-zero status", {}, "wrong", "password error"};
  cases[1] = {"length that does not match", {}, "secret", "reply head error"};
  cases[1].f.wrongLength = true;
  // For this case and the next the wording is left open; the text just may not be empty.
  cases[2] = {"head that runs past the reply", {}, "secret", ""};
  cases[2].f.truncatedHead = true;
  cases[3] = {"connection dropped", {}, "secret", ""};
  cases[3].f.dropOnRequest = true;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    server.SetFaults(c.f);
    GameSetting::Instance().Password = c.password;
    bool called = false;
    client->Send(
        1001, [&](std::shared_ptr<ActionResult>) { called = true; }, nullptr, false);
    ASSERT_TRUE(RunUntil([&] { return !errors.empty(); }));
    // Time for a second error or a late callback to appear before both are ruled out.
    RunFor(20);
    EXPECT_FALSE(called);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].type, 0);
    EXPECT_EQ(errors[0].actionId, 1001);
    if (!c.want.empty()) {
      EXPECT_EQ(errors[0].msg, c.want);
    } else {
      EXPECT_FALSE(errors[0].msg.empty());
    }
  }
  // The default handler logs the action id and the text.
  engine::LogCapture log;
  client->NetErrorCallback = &GameNetClient::DefaultNetError;
  // Clears dropOnRequest, left over from the last case, so that the server answers with its status
  // text again.
  server.SetFaults({});
  GameSetting::Instance().Password = "wrong";
  client->Send(1001, nullptr, nullptr, false);
  ASSERT_TRUE(RunUntil([&] { return log.Contains("Net error:1001-password error"); }));
}

// Age is measured on the engine clock, which SetNow pins and Advance moves, so no test has to wait
// 30 real seconds. The limit itself still counts as in time: with OVER_TIME at 30, a reply aged 31
// s is reported and one aged 30 s is decoded.
TEST_F(ClientTest, OverTimeRepliesAreReportedNotDecoded) {
  GameServer server(Options());
  GameServerFaults f;
  f.delayMs = 50;
  server.SetFaults(f);
  client->SetUrl(server.httpUrl());
  engine::Clock::SetNow(std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 50)));
  struct Case {
    int seconds;
    bool decoded;
  };
  for (const Case& c : std::vector<Case>{{31, false}, {30, true}}) {
    SCOPED_TRACE(c.seconds);
    errors.clear();
    bool called = false;
    client->Send(
        1008, [&](std::shared_ptr<ActionResult>) { called = true; }, nullptr, false);
    // No frame runs between Send and this line, so the reply is handled only after the clock has
    // moved.
    engine::Clock::Advance(std::chrono::seconds(c.seconds));
    ASSERT_TRUE(RunUntil([&] { return called || !errors.empty(); }));
    EXPECT_EQ(called, c.decoded);
    if (!c.decoded) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].msg, "http request over time");
    }
  }
  // Without OnSendTimeOut a late script-written reply is handled as usual.
  errors.clear();
  client->Writer().WriteActionId(1008);
  client->SendCurAction(1008);
  // Beyond the limit of 30, yet the reply is delivered, unlike the built-in action aged 31 s
  // above.
  engine::Clock::Advance(std::chrono::seconds(45));
  ASSERT_TRUE(RunUntil([&] { return !got.empty() || !errors.empty(); }));
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->ActionId, 1008);
  got.clear();
  // A script-written request over time goes to OnSendTimeOut and nowhere else.
  int timeouts = 0;
  client->OnSendTimeOut = [&] { ++timeouts; };
  errors.clear();
  client->Writer().WriteActionId(1008);
  client->SendCurAction(1008);
  engine::Clock::Advance(std::chrono::seconds(45));
  ASSERT_TRUE(RunUntil([&] { return timeouts > 0; }));
  RunFor(20);
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(errors.empty());
}

// Here no reply arrives in time at all, because the server holds it for 3 s and the request ends
// after one. That is an error even for a script-written request without OnSendTimeOut, whereas a
// reply that is merely late is still delivered.
TEST_F(ClientTest, ARequestWithoutReplyEndsAsOverTime) {
  GameServer server(Options());
  GameServerFaults f;
  f.delayMs = 3000;
  server.SetFaults(f);
  client->SetUrl(server.httpUrl());
  GameNetClient::OVER_TIME = 0;  // the request gives up after one second
  client->Send(1008, nullptr, nullptr, false);
  ASSERT_TRUE(RunUntil([&] { return !errors.empty(); }));
  EXPECT_EQ(errors[0].msg, "http request over time");
  // The same for a script-written request when no OnSendTimeOut is set.
  errors.clear();
  client->Writer().WriteActionId(1008);
  client->SendCurAction(1008);
  ASSERT_TRUE(RunUntil([&] { return !errors.empty(); }));
  EXPECT_EQ(errors[0].actionId, 1008);
  EXPECT_EQ(errors[0].msg, "http request over time");
  EXPECT_TRUE(got.empty());
}

TEST_F(ClientTest, HttpsAgainstTheTestCaAndAnUntrustedCertificate) {
  // Declared before the servers, so it is destroyed after them and the certificate files exist as
  // long as they run.
  emberlyn::testing::TempDir dir;
  auto pki = emberlyn::testing::MakeTestPki(dir.path());
  ASSERT_FALSE(pki.caFile.empty());
  auto opt = Options();
  opt.tlsCertFile = pki.certFile;
  opt.tlsKeyFile = pki.keyFile;
  GameServer trusted(opt);
  opt.tlsCertFile = pki.selfCertFile;
  opt.tlsKeyFile = pki.selfKeyFile;
  GameServer untrusted(opt);
  engine::WebConfig::SetCaFile(pki.caFile);

  client->SetUrl(trusted.httpUrl());
  // Guards the test itself: over plain HTTP the login would succeed without checking a
  // certificate.
  ASSERT_EQ(trusted.httpUrl().rfind("https://", 0), 0u);
  auto login = SendAndWait(1001);
  ASSERT_TRUE(login);
  EXPECT_EQ(login->Get<std::string>("SessionID"), "S-player1");

  client->SetUrl(untrusted.httpUrl());
  errors.clear();
  EXPECT_FALSE(SendAndWait(1001));
  ASSERT_EQ(errors.size(), 1u);
  // The certificate is refused before the request is sent, so the login data never reaches this
  // server.
  EXPECT_EQ(untrusted.requestCount(1001), 0);
}

}  // namespace
