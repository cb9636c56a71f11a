// Faults of the game client found in use: requests that leak into the next one, and callbacks that
// replace themselves or destroy the client while they run.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/AppConst.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "net/GameNetClient.h"
#include "tests/support/frame_pump.h"
#include "tools/GameServer.h"

using emberlyn::ActionParam;
using emberlyn::ActionResult;
using emberlyn::GameNetClient;
using emberlyn::GameSetting;
using emberlyn::SocketPackage;
using emberlyn::testing::RunUntil;
using emberlyn::tools::GameRequestRecord;
using emberlyn::tools::GameServer;
using emberlyn::tools::GameServerOptions;

namespace {

// Runs a real client against a local GameServer. The client belongs to its game object, so the raw
// pointer is valid until that object is destroyed; tests that destroy it must replace the pointer
// or stop using it.
class ClientFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    engine::Clock::ClearNow();
    GameSetting::Instance().Pid = "player1";
    GameSetting::Instance().Password = "secret";
    // DefaultTimings hands out a reference to shared settings, so a copy is saved for TearDown
    // before the values are shortened. They are set before the client is created and connects.
    auto& t = emberlyn::SocketConnect::DefaultTimings();
    saved_ = t;
    t.heartbeatMs = 150;
    t.sendTimeoutMs = 500;
    t.connectTimeoutMs = 1000;
    client = GameNetClient::Create();
    client->NetErrorCallback = [this](int32_t, int32_t, const std::string& m) { errors.push_back(m); };
  }
  void TearDown() override {
    engine::Engine::Reset();
    emberlyn::SocketConnect::DefaultTimings() = saved_;
  }
  // Uses the same password key and account that SetUp gives the client, so its login is accepted.
  static GameServerOptions Options() {
    GameServerOptions o;
    o.passwordKey = GameSetting::Instance().ClientPasswordKey();
    o.accounts = {{"player1", "secret"}};
    return o;
  }
  static std::vector<std::string> Keys(const GameRequestRecord& r) {
    std::vector<std::string> keys;
    for (auto& [k, v] : r.params) keys.push_back(k);
    return keys;
  }
  // Repeated keys are counted rather than merged, which is what reveals a leak: a request that
  // inherited pairs has two actionId entries.
  static int Count(const GameRequestRecord& r, const std::string& key) {
    int n = 0;
    for (auto& [k, v] : r.params) n += k == key;
    return n;
  }

  GameNetClient* client = nullptr;
  std::vector<std::string> errors;
  emberlyn::SocketTimings saved_;
};

// Every request the server sees carries its own pairs only, whatever the request before it did.
TEST_F(ClientFaultTest, NoRequestInheritsThePairsOfAnother) {
  struct Case {
    const char* name;
    bool socket;
    // Leaves something behind (or not) and answers whether it threw.
    std::function<bool(GameNetClient&)> before;
  };
  std::vector<Case> cases = {
      {"parameters fail to build (HTTP)", false,
       [](GameNetClient& c) {
         try {
           c.Send(1005, nullptr, nullptr, false);  // 1005 needs parameters
         } catch (const std::invalid_argument&) {
           return true;
         }
         return false;
       }},
      {"parameters fail to build (socket)", true,
       [](GameNetClient& c) {
         try {
           c.Send(1005, nullptr, nullptr, false);
         } catch (const std::invalid_argument&) {
           return true;
         }
         return false;
       }},
      {"script request whose send throws", false,
       [](GameNetClient& c) {
         // Writes pairs straight into the client's shared writer, as a script does. If the
         // throwing Send left them there, the next request would carry UserName=ghost.
         c.Writer().WriteActionId(1005);
         c.Writer().WriteString("UserName", "ghost");
         try {
           c.Send(1005, nullptr, nullptr, false);
         } catch (const std::invalid_argument&) {
           return true;
         }
         return false;
       }},
  };
  for (auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // A new server per case, so its request list holds nothing from the case before.
    GameServer server(Options());
    client->SetUrl(tc.socket ? server.socketUrl() : server.httpUrl());
    EXPECT_TRUE(tc.before(*client));
    std::vector<int32_t> got;
    client->OnGetMsg = [&](std::shared_ptr<SocketPackage> p) {
      // Action 1 is left out here and in the server's list below, so that the test's own request
      // is what gets counted.
      if (p->ActionId != 1) got.push_back(p->ActionId);
    };
    bool done = false;
    client->Send(
        1008, [&](std::shared_ptr<ActionResult>) { done = true; }, nullptr, false);
    // Errors and unexpected messages end the wait too, so a broken client fails at the checks
    // below instead of running into the timeout.
    ASSERT_TRUE(RunUntil([&] { return done || !got.empty() || !errors.empty(); }));
    EXPECT_TRUE(errors.empty());
    auto reqs = server.requests();
    std::vector<GameRequestRecord> real;
    for (auto& r : reqs)
      if (r.actionId != 1) real.push_back(r);
    // Exactly one: the request that threw must not have reached the server.
    ASSERT_EQ(real.size(), 1u);
    EXPECT_EQ(real[0].actionId, 1008);
    EXPECT_EQ(Count(real[0], "actionId"), 1);
    EXPECT_EQ(Count(real[0], "UserName"), 0);
    // The callbacks hold references to got and done, which die at the end of this pass, so the
    // client goes first. Its successor needs the error callback set again.
    client->Close();
    engine::Object::DestroyImmediate(client->gameObject());
    client = GameNetClient::Create();
    client->NetErrorCallback = [this](int32_t, int32_t, const std::string& m) { errors.push_back(m); };
  }
}

TEST_F(ClientFaultTest, AConnectErrorRollsTheScriptPairsBack) {
  // The port is not a number, so the failure comes from connecting, after the pairs have been
  // written.
  client->SetUrl("127.0.0.1:abc");
  client->Writer().WriteActionId(1005);
  client->Writer().WriteString("UserName", "hero");
  EXPECT_THROW(client->SendCurAction(1005), std::invalid_argument);
  EXPECT_EQ(client->Writer().UserData().find("UserName"), std::string::npos);
  EXPECT_EQ(client->Writer().UserData().find("actionId"), std::string::npos);
}

TEST_F(ClientFaultTest, ARequestSentFromRequestNotifyStartsClean) {
  GameServer server(Options());
  client->SetUrl(server.httpUrl());
  bool inner = false;
  client->RequestNotify = [&](GameNetClient::Status s) {
    // The nested send can raise this notification again; the flag is set before sending, so the
    // handler does not call itself without end.
    if (s != GameNetClient::Status::eStartRequest || inner) return;
    inner = true;
    client->Writer().WriteActionId(1002);
    client->SendCurAction(1002);
  };
  int replies = 0;
  client->OnGetMsg = [&](std::shared_ptr<SocketPackage>) { ++replies; };
  bool done = false;
  client->Send(
      1008, [&](std::shared_ptr<ActionResult>) { done = true; }, nullptr, true);
  // The two answers arrive by different ways: 1008 has a callback, while 1002 was sent from raw
  // pairs without one and comes through OnGetMsg.
  ASSERT_TRUE(RunUntil([&] { return done && replies == 1; }));
  EXPECT_EQ(server.requestCount(1008), 1);
  EXPECT_EQ(server.requestCount(1002), 1);
  for (auto& r : server.requests()) EXPECT_EQ(Count(r, "actionId"), 1) << r.actionId;
}

// A callback may replace itself (its captures die with the old function) or destroy the client.
TEST_F(ClientFaultTest, CallbacksThatReplaceThemselvesOrDestroyTheClient) {
  GameServer server(Options());
  client->SetUrl(server.socketUrl());
  std::vector<std::string> seen;
  auto big = std::make_shared<std::string>(4096, 'x');  // owned by the first handler only
  client->OnGetMsg = [this, &seen, big](std::shared_ptr<SocketPackage> p) {
    if (p->ActionId == 1) return;
    // This replaces the function that is running. Unless the client keeps the old one alive during
    // the call, the closure and its captured pointer are gone before the read below.
    client->OnGetMsg = [&seen](std::shared_ptr<SocketPackage> q) {
      if (q->ActionId != 1) seen.push_back("second");
    };
    seen.push_back("first:" + std::to_string(big->size()));  // reads the old captures
  };
  // Two requests, because the first reply makes the handler swap itself and the second has to
  // reach the new one.
  client->Send(1008, nullptr, nullptr, false);
  client->Send(1008, nullptr, nullptr, false);
  ASSERT_TRUE(RunUntil([&] { return seen.size() >= 2; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"first:4096", "second"}));

  // OnConnected destroys the client at once; Update must not touch it afterwards.
  engine::Handle<GameNetClient> handle(client);
  // Closing first makes the next Send open a new connection, so that OnConnected fires.
  client->Close();
  client->OnConnected = [this] { engine::Object::DestroyImmediate(client->gameObject()); };
  client->OnDisconnected = [](const std::string&) { FAIL() << "called on a destroyed client"; };
  client->Send(1008, nullptr, nullptr, false);
  // Raised by hand so that a connection and a disconnection are both pending. Once OnConnected has
  // destroyed the client, the second must not be reported.
  client->Socket()->NewDisconnection = true;
  // The handle turns false when the client is destroyed, whereas the raw pointer would dangle and
  // cannot be tested.
  ASSERT_TRUE(RunUntil([&] { return !handle; }));
  engine::Engine::Get().Frame();
}

}  // namespace

namespace {

// Queues five replies before any is counted, then measures how many a single Update hands over.
TEST_F(ClientFaultTest, PushesAreHandedOverWithinAPerFrameBudget) {
  GameServer server(Options());
  // Changed before the first Send, which opens the connection; TearDown puts the saved value back.
  emberlyn::SocketConnect::DefaultTimings().heartbeatMs = 60000;  // no heartbeat reply among the five
  client->SetUrl(server.socketUrl());
  int saved = GameNetClient::MaxPushesPerFrame;
  GameNetClient::MaxPushesPerFrame = 2;
  client->OnGetMsg = nullptr;
  for (int i = 0; i < 5; ++i) client->Send(1002, nullptr, nullptr, false);
  ASSERT_TRUE(RunUntil([&] { return client->Socket()->QueuedCount() >= 5; }));
  engine::Engine::Get().Frame();  // replies wait for a frame after the one that sent their requests
  int handled = 0;
  client->OnGetMsg = [&](std::shared_ptr<SocketPackage> p) { handled += p->ActionId == 1002; };
  std::vector<int> perFrame;
  for (int i = 0; i < 3; ++i) {
    int before = handled;
    // Update is called directly so that one pass of the loop is one budget: five replies at two
    // per call give 2, 2 and 1.
    client->Update();
    perFrame.push_back(handled - before);
  }
  GameNetClient::MaxPushesPerFrame = saved;
  EXPECT_EQ(perFrame, (std::vector<int>{2, 2, 1}));
}

TEST_F(ClientFaultTest, AnHttpReplyPastTheCapFailsTheRequest) {
  GameServer server(Options());
  client->SetUrl(server.httpUrl());
  auto saved = GameNetClient::MaxReplyBytes;
  GameNetClient::MaxReplyBytes = 16;  // smaller than any reply
  bool called = false;
  client->Send(
      1008, [&](std::shared_ptr<ActionResult>) { called = true; }, nullptr, false);
  bool ended = RunUntil([&] { return called || !errors.empty(); });
  // Restored before the ASSERT, which leaves the test on failure and would otherwise keep the
  // 16-byte cap for later tests.
  GameNetClient::MaxReplyBytes = saved;
  ASSERT_TRUE(ended);
  EXPECT_FALSE(called);
  // Besides giving the index below something to read, this shows that the oversized reply is
  // reported once and the result callback stays silent.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Response too large");
}

}  // namespace
