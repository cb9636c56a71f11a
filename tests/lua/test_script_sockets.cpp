// socket.core from inside the sandbox: connects only to the allowed hosts, never binds or listens.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "net/ScriptHosts.h"
#include "tests/lua/host_fixture.h"

namespace {

using emberlyn::ScriptHosts;
using emberlyn::testing::LuaHost;

// A loopback socket of the test (TCP listening, or UDP bound) on a free port.
struct LoopbackPeer {
  // Binding to port 0 (left so by the zeroed address) lets the kernel pick a free port, which
  // getsockname then reads back. The socket is non-blocking so that Reached answers at once when
  // nobody has come, instead of hanging the test.
  explicit LoopbackPeer(int type) {
    fd = ::socket(AF_INET, type | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // Listening is enough for a script's connect to succeed: the kernel completes the handshake
    // and queues the connection, so the test can run the script first and accept afterwards on the
    // same thread.
    if (type == SOCK_STREAM) ::listen(fd, 4);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
  }
  ~LoopbackPeer() { ::close(fd); }
  // A connection waiting (TCP) or a datagram received (UDP).
  bool Reached(int type) const {
    // Takes one waiting connection off the queue, so a second call reports the next one and not
    // the same one again.
    if (type == SOCK_STREAM) {
      int c = ::accept(fd, nullptr, nullptr);
      if (c < 0) return false;
      ::close(c);
      return true;
    }
    // Reading consumes the datagram. An empty one gives 0 and still counts as received; with
    // nothing waiting the call returns -1.
    char b[64];
    return ::recv(fd, b, sizeof b, 0) >= 0;
  }
  int fd = -1;
  int port = 0;
};

// Lua host whose scripts may reach one loopback port. The peer is a member with an initializer, so
// it already has its port when SetUp builds the host list.
class ScriptSockets : public LuaHost {
 protected:
  void SetUp() override {
    LuaHost::SetUp();
    Pack({{"Main.lua", "function Main() end"}});
    Start();
    eng().Frame();
    ScriptHosts::SetGiven({"127.0.0.1:" + std::to_string(allowed.port)});
  }
  void TearDown() override {
    // The list is set through a static call and outlives the fixture, so it is emptied here before
    // another test runs.
    ScriptHosts::SetGiven({});
    LuaHost::TearDown();
  }
  // Runs code with ALLOWED and OTHER (ports) set; true when it ran without error.
  bool RunWithPorts(const std::string& code, int other) {
    return Run("local socket = require 'socket.core'\nlocal ALLOWED, OTHER = " + std::to_string(allowed.port) + ", " +
               std::to_string(other) + "\n" + code);
  }
  std::string LastError() const {
    auto l = log.lines(engine::LogType::Error);
    return l.empty() ? std::string() : l.back();
  }
  LoopbackPeer allowed{SOCK_STREAM};
};

TEST_F(ScriptSockets, ConnectsOnlyToAllowedHosts) {
  LoopbackPeer other(SOCK_STREAM);
  struct Case {
    const char* name;
    const char* code;
    bool reachesOther;
  };
  const Case cases[] = {
      {"tcp connect",
       "local ok, err = pcall(function() return socket.tcp():connect('127.0.0.1', OTHER) end)\n"
       "assert(not ok and err:find('EMBERLYN_SCRIPT_HOSTS', 1, true), err)",
       false},
      {"tcp setpeername",
       "local ok, err = pcall(function() return socket.tcp():setpeername('127.0.0.1', OTHER) end)\n"
       "assert(not ok and err:find('not an allowed host', 1, true), err)",
       false},
      {"socket.connect",
       "local ok, err = pcall(socket.connect, 'localhost', OTHER)\n"
       "assert(not ok and err:find('EMBERLYN_SCRIPT_HOSTS', 1, true), err)",
       false},
      {"tcp4 by name",
       "local ok, err = pcall(function() return socket.tcp4():connect('localhost', OTHER) end)\n"
       "assert(not ok, 'connected')",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(RunWithPorts(c.code, other.port)) << LastError();
    // Checks from the peer's side too: a refusal raised after the connection was made would
    // satisfy the script's asserts but leave a connection waiting here.
    EXPECT_EQ(other.Reached(SOCK_STREAM), c.reachesOther);
  }
  // The allowed host, also by another name for the same address.
  EXPECT_TRUE(
      RunWithPorts("local s = socket.tcp(); assert(s:connect('localhost', ALLOWED)); s:close()\n"
                   "local t = assert(socket.connect('127.0.0.1', ALLOWED)); t:close()",
                   other.port))
      << LastError();
  // The script has closed its ends by now, but completed connections stay queued until accepted.
  EXPECT_TRUE(allowed.Reached(SOCK_STREAM));
}

TEST_F(ScriptSockets, NeverBindsOrListens) {
  const char* checks[] = {
      "local ok, err = pcall(function() local s = socket.tcp(); return s:bind('127.0.0.1', 0) end); assert(not ok and "
      "err:find('may not bind or listen', 1, true), err)",
      "local ok, err = pcall(function() local s = socket.tcp(); return s:listen(4) end); assert(not ok, err)",
      "local ok, err = pcall(function() local s = socket.tcp(); return s:setsockname('127.0.0.1', 0) end); assert(not "
      "ok, err)",
      "local ok, err = pcall(function() return socket.udp():setsockname('*', 0) end); assert(not ok, err)",
      "local ok, err = pcall(function() return socket.tcp():setfd(0) end); assert(not ok, err)",
      "local ok, err = pcall(socket.connect, '127.0.0.1', ALLOWED, '127.0.0.1', 0); assert(not ok and err:find('local "
      "address', 1, true), err)",
      // The class tables reachable from an object hold only the confined functions.
      "local m = getmetatable(socket.tcp()).__index; assert(not pcall(m.bind, socket.tcp(), '127.0.0.1', 0))",
  };
  // None of these scripts uses OTHER, so 0 is passed for it. Each check catches the refusal itself
  // with pcall, so the run as a whole has to succeed.
  for (const char* code : checks) EXPECT_TRUE(RunWithPorts(code, 0)) << code << "\n" << LastError();
}

TEST_F(ScriptSockets, UdpSendsOnlyToAllowedHosts) {
  LoopbackPeer other(SOCK_DGRAM);
  EXPECT_TRUE(
      RunWithPorts("local u = socket.udp()\n"
                   "local ok, err = pcall(u.sendto, u, 'secret', '127.0.0.1', OTHER)\n"
                   "assert(not ok and err:find('EMBERLYN_SCRIPT_HOSTS', 1, true), err)\n"
                   "ok, err = pcall(u.setpeername, u, 'localhost', OTHER)\n"
                   "assert(not ok and err:find('EMBERLYN_SCRIPT_HOSTS', 1, true), err)\n"
                   "u:close()",
                   other.port))
      << LastError();
  // Must stay empty here, or the same check at the end of the test could be met by a datagram from
  // the refused sends.
  EXPECT_FALSE(other.Reached(SOCK_DGRAM));
  // The deployment setting replaces the given hosts.
  ::setenv("EMBERLYN_SCRIPT_HOSTS", ("localhost:" + std::to_string(other.port)).c_str(), 1);
  // Swaps the roles of the two ports: OTHER is now reachable, by address although the setting
  // gives a name, and ALLOWED is refused although SetGiven still lists it.
  EXPECT_TRUE(
      RunWithPorts("local u = socket.udp(); assert(u:sendto('hello', '127.0.0.1', OTHER)); u:close()\n"
                   "assert(not pcall(function() return socket.tcp():connect('127.0.0.1', ALLOWED) end))",
                   other.port))
      << LastError();
  ::unsetenv("EMBERLYN_SCRIPT_HOSTS");
  EXPECT_TRUE(other.Reached(SOCK_DGRAM));
}

}  // namespace
