/*
 * Runs Lua scripts against the bound GameNetClient and a local GameServer, and checks what scripts
 * can see, call and receive. A test runs a chunk that stores its objects in Lua globals, pumps
 * engine frames until a callback has set a given global, then checks the values in a second chunk
 * or from C++. Script failures go through the state's error sink into errors, so a failing Lua
 * assert shows up as a false result of Run plus a message there.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/AppConst.h"
#include "engine/core/Engine.h"
#include "binder/Binder.h"
#include "net/GameNetClient.h"
#include "net/NetClientBindings.h"
#include "net/NetWireBindings.h"
#include "net/ScriptHosts.h"
#include "tests/engine/test_web_server.h"
#include "tools/GameServer.h"

using emberlyn::GameSetting;
using emberlyn::tools::GameServer;
using emberlyn::tools::GameServerOptions;

namespace {

// The Lua state lives as long as the fixture, so globals set by one Run are visible to the next
// one in the same test.
class ClientLuaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    GameSetting::Instance().Pid = "player1";
    GameSetting::Instance().Password = "secret";
    state.SetErrorSink([this](const std::string& e) { errors.push_back(e); });
    emberlyn::ScriptHosts::SetGiven({"127.0.0.1"});  // the test servers, on any port
    // The binder is only needed while registering; the bindings stay in the Lua state after it is
    // gone.
    emberlyn::lua::Binder b(state.L());
    emberlyn::RegisterNetClientBindings(b);
  }
  void TearDown() override {
    // TearDown runs before the members are destroyed, so the engine is reset while the Lua state
    // that owns the script callbacks still exists.
    engine::Engine::Reset();
    emberlyn::ScriptHosts::SetGiven({});
  }

  // False when the chunk does not compile or raises an error; the text is then in errors. "test"
  // is the chunk name that appears in such messages.
  bool Run(const std::string& code) { return state.DoBuffer(code, "test"); }
  // Only nil counts as unset, so a global holding false is reported as set. The pop keeps the Lua
  // stack level across the many calls made while waiting.
  bool Global(const char* name) {
    lua_getglobal(state.L(), name);
    bool set = !lua_isnil(state.L(), -1);
    lua_pop(state.L(), 1);
    return set;
  }
  std::string GlobalText(const char* name) {
    lua_getglobal(state.L(), name);
    // Copied before the pop, because the pointer from lua_tostring is only good while the value is
    // on the stack. lua_isstring also accepts numbers, which come back as their text.
    std::string s = lua_isstring(state.L(), -1) ? lua_tostring(state.L(), -1) : "<not a string>";
    lua_pop(state.L(), 1);
    return s;
  }
  // Script callbacks run inside Frame, so sleeping alone would never set the global. It is tested
  // between frames, which means a callback that set it has already run to its end.
  bool RunUntilGlobal(const char* name, int ms = 8000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!Global(name)) {
      if (std::chrono::steady_clock::now() > end) return false;
      engine::Engine::Get().Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  emberlyn::lua::State state;
  std::vector<std::string> errors;
};

TEST_F(ClientLuaTest, ScriptsLoginAndCreateARoleOverHttp) {
  GameServerOptions o;
  o.passwordKey = GameSetting::Instance().ClientPasswordKey();
  GameServer server(o);
  // The server picks its port at run time, so its URL is spliced into the Lua source between two
  // raw strings, inside the Lua quotes.
  ASSERT_TRUE(Run(R"(
    client = GameNetClient.Create()
    client:SetUrl(")" +
                  server.httpUrl() + R"(")
    assert(not client.IsSocket)
    assert(GameNetClient.eNetError.eConnectFailed == 0 and GameNetClient.eNetError.eTimeOut == 1)
    assert(GameNetClient.NetSuccess == 0)
    notes = {}
    client.RequestNotify = function(s) notes[#notes + 1] = s end
    client:Send(1001, function(r) login = r end, nil, true)
  )")) << (errors.empty() ? "" : errors[0]);
  ASSERT_TRUE(RunUntilGlobal("login"));
  // Uses client and login from the first chunk, which works because they are globals; locals would
  // have ended with that chunk.
  ASSERT_TRUE(Run(R"(
    assert(login.SessionID == "S-player1", tostring(login.SessionID))
    assert(login.AnyRole == true)
    assert(login.ChatRoomt == 7)
    assert(#notes == 2 and notes[1] == GameNetClient.Status.eStartRequest and notes[2] == GameNetClient.Status.eEndRequest)
    client:Send(1005, function(r) created = r end, { roleName = "hero", Sex = 1, HeadID = 3 }, false)
  )")) << (errors.empty() ? "" : errors[0]);
  ASSERT_TRUE(RunUntilGlobal("created"));
  // The create request was the last one sent and has been answered, so it is the last entry.
  auto last = server.requests().back();
  EXPECT_EQ(last.Param("UserName"), "hero");
  // The script passed the numbers 1 and 3; they reach the server as plain text without a decimal
  // part.
  EXPECT_EQ(last.Param("Sex"), "1");
  EXPECT_EQ(last.Param("HeadID"), "3");
  // An unknown action raises a script error with the text.
  EXPECT_FALSE(Run("client:Send(42, nil, nil, false)"));
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("Not found 42 of GameAction object."), std::string::npos);
}

// A nil package handed to the client by a script is refused with a script error (it used to be read
// at once, through a null pointer); the client still works afterwards.
TEST_F(ClientLuaTest, ANilHttpPackageIsRefused) {
  ASSERT_TRUE(Run("client = GameNetClient.Create()"));
  EXPECT_FALSE(Run("client:OnHttpRespond(nil)"));
  ASSERT_FALSE(errors.empty());
  // The position is counted without the object before the colon, so the nil in
  // client:OnHttpRespond(nil) is argument 1.
  EXPECT_NE(errors.back().find("GameNetClient.OnHttpRespond: argument 1 expected HttpPackage, got nil"),
            std::string::npos)
      << errors.back();
  // SetUrl only stores the address, so nothing has to listen on that port.
  EXPECT_TRUE(Run("client:SetUrl('http://127.0.0.1:1/'); assert(client:GetUrl() == 'http://127.0.0.1:1/')"))
      << errors.back();
}

TEST_F(ClientLuaTest, ScriptsReceiveSocketPackagesAndErrors) {
  GameServerOptions o;
  o.passwordKey = GameSetting::Instance().ClientPasswordKey();
  GameServer server(o);
  ASSERT_TRUE(Run(R"(
    client = GameNetClient.Create()
    client:SetUrl(")" +
                  server.socketUrl() + R"(")
    client.OnConnected = function() connected = true end
    client.OnGetMsg = function(p)
      if p.ActionId == 1008 then
        pkg = { id = p.ActionId, msg = p.MsgId, code = p.ErrorCode, role = p.Reader }
        p.UserData = { tag = "mine" }
        tag = p.UserData.tag
        client:OnPushCallback(p)
      end
    end
    client:Send(1008, nil, nil, false)
  )")) << (errors.empty() ? "" : errors[0]);
  // The handler sets pkg first and then tag and calls OnPushCallback, but the wait looks only
  // after the frame is over, so the later steps are done as well.
  ASSERT_TRUE(RunUntilGlobal("pkg"));
  EXPECT_TRUE(Global("connected"));
  EXPECT_EQ(GlobalText("tag"), "mine");
  // Stored by the OnPushCallback call in the script, which decodes the same package the handler
  // was given.
  EXPECT_EQ(GameSetting::Instance().RoleName, "勇者");
  // A failed GetFromUrl gives nil and raises nothing, so the chunk goes on to its assert.
  ASSERT_TRUE(Run(R"(
    assert(pkg.id == 1008 and pkg.code == 0 and pkg.msg > 0)
    ip = NetUtils.GetCurIp()
    reach = NetUtils.GetCurNetReachability()
    missing = HttpHelper.GetFromUrl("http://127.0.0.1:1/")
    assert(missing == nil)
  )")) << (errors.empty() ? "" : errors[0]);
  EXPECT_EQ(GlobalText("ip"), "127.0.0.1");
}

TEST_F(ClientLuaTest, ScriptsSeeTheClientMembersAndDriveAConnectionDirectly) {
  GameServer server;
  // Connect and Disconnect take effect before they return, so their state is asserted on the next
  // line without pumping a frame. The port is spliced in as a bare number, unlike the quoted URLs.
  // A nil package given to Send, and Close after Dispose, must not raise an error.
  ASSERT_TRUE(Run(R"(
    client = GameNetClient.Create()
    client:SetUrl(")" +
                  server.socketUrl() + R"(")
    assert(client:GetUrl() == ")" +
                  server.socketUrl() + R"(")
    assert(client.NetSuccess == 0 and GameNetClient.NETSUCCESS == 0)
    assert(client.Writer ~= nil)
    client.NetErrorCallback = function(t, id, m) e = { t, id, m } end
    client:OnNetTimeOut(5)
    assert(e[1] == GameNetClient.eNetError.eTimeOut and e[2] == 5 and e[3] == "timeout.")
    client:OnNetError(6, "x")
    assert(e[1] == GameNetClient.eNetError.eConnectFailed and e[2] == 6 and e[3] == "x")
    assert(HttpHelper.PostToUrl == nil)
    s = SocketConnect("127.0.0.1", )" +
                  std::to_string(server.port()) + R"(, client.HeadFormater, client.Writer)
    assert(not s:IsConnected())
    s:Connect()
    assert(s:IsConnected() and s.NewConnection)
    s.NewConnection = false
    assert(s:DequeuePush() == nil)
    s:Send(nil, 3)
    s:Disconnect("bye")
    assert(not s:IsConnected() and s.DiconnectMsg == "bye" and s.NewDisconnection)
    s:Dispose()
    s:Close()
    assert(SocketConnect.ErrorMsg == "Error")
  )")) << (errors.empty() ? "" : errors[0]);
}

// Pairs a script wrote for a Send that did not send (unknown action, an argument the binder refused)
// never travel in the next request, over the socket or over HTTP.
TEST_F(ClientLuaTest, ASendThatDoesNotSendDiscardsTheScriptPairs) {
  emberlyn::lua::Binder b(state.L());
  // Adds what this test needs to call WriteString on client.Writer; SetUp registers only the
  // client bindings.
  emberlyn::RegisterNetWireBindings(b);
  GameServerOptions o;
  o.passwordKey = GameSetting::Instance().ClientPasswordKey();
  for (bool socket : {true, false}) {
    SCOPED_TRACE(socket ? "socket" : "http");
    GameServer server(o);
    // done is set to nil first, because the value from the previous round would end the wait below
    // at once. Each failing Send runs under pcall with the client passed by hand as the first
    // argument, so its error is caught and the chunk continues. Id 42 is turned down as an unknown
    // action, the other three for an argument of the wrong type. done is set from OnGetMsg in the
    // socket round and from the Send callback in the HTTP round.
    ASSERT_TRUE(Run(R"(
      done = nil
      client = GameNetClient.Create()
      client:SetUrl(")" +
                    (socket ? server.socketUrl() : server.httpUrl()) + R"(")
      local w = client.Writer
      w:WriteString("LeakA", "unknown-action")
      assert(not pcall(client.Send, client, 42, nil, nil, false))
      w:WriteString("LeakB", "refused-callback")
      assert(not pcall(client.Send, client, 1008, "not a function", nil, false))
      w:WriteString("LeakC", "refused-param")
      assert(not pcall(client.Send, client, 1008, nil, { k = {} }, false))
      w:WriteString("LeakD", "refused-id")
      assert(not pcall(client.Send, client, "x", nil, nil, false))
      client.OnGetMsg = function(p) if p.ActionId == 1008 then done = true end end
      client:Send(1008, function() done = true end, nil, false)
    )")) << (errors.empty() ? "" : errors.back());
    ASSERT_TRUE(RunUntilGlobal("done"));
    // Without this flag the loop would pass even if no 1008 request had reached the server.
    bool seen = false;
    for (const auto& r : server.requests()) {
      if (r.actionId != 1008) continue;
      seen = true;
      for (const char* key : {"LeakA", "LeakB", "LeakC", "LeakD"}) EXPECT_EQ(r.Param(key), "") << key;
    }
    EXPECT_TRUE(seen);
    // Closed while this round's server still runs; the reset then clears the engine before the
    // next round creates its client.
    ASSERT_TRUE(Run("client:Close()"));
    engine::Engine::Reset();
  }
}

}  // namespace
