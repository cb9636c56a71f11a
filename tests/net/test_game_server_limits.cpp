// The test game server under the load and faults its own tests make: it stays up and bounded.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/web/WebRequest.h"
#include "net/NetWriter.h"
#include "tools/GameServer.h"

using emberlyn::tools::GameServer;
using emberlyn::tools::GameServerOptions;

namespace {

int ConnectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True when the peer closes the connection within ms.
bool ClosedWithin(int fd, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  char buf[256];
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) > 0) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return true;
    }
  }
  return false;
}

void SendAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

GameServerOptions Small() {
  GameServerOptions o;
  o.maxPendingBytes = 4096;
  o.maxHeadBytes = 1024;
  o.idleTimeoutMs = 300;
  return o;
}

// Connections that hold memory without ever finishing a request are closed.
TEST(GameServerLimits, UnfinishedRequestsAreBoundedInSizeAndTime) {
  GameServer server(Small());
  struct Case {
    const char* name;
    bool http;
    std::string bytes;
  };
  std::vector<Case> cases = {
      {"a frame longer than the pending limit", false, Le32(1 << 20) + std::string(100, 'x')},
      {"half a frame, then silence", false, Le32(1000) + std::string(10, 'x')},
      {"an HTTP head without its blank line", true, "PUT / HTTP/1.1\r\nX: " + std::string(3000, 'h')},
      {"an HTTP head, then silence", true, "PUT / HTTP/1.1\r\nHost: x\r\n"},
      {"an HTTP body longer than the limit", true, "PUT / HTTP/1.1\r\nContent-Length: 100000\r\n\r\nd="},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = ConnectTo(c.http ? server.httpPort() : server.port());
    ASSERT_GE(fd, 0);
    SendAll(fd, c.bytes);
    EXPECT_TRUE(ClosedWithin(fd, 3000));
    ::close(fd);
  }
}

TEST(GameServerLimits, LongValuesAreCutInTheLog) {
  std::mutex mu;
  std::vector<std::string> lines;
  GameServerOptions o;
  o.log = [&](const std::string& l) {
    std::lock_guard<std::mutex> lock(mu);
    lines.push_back(l);
  };
  GameServer server(o);
  emberlyn::NetWriter w;
  w.WriteActionId(1002);
  w.WriteString("Blob", std::string(20000, 'z'));
  auto body = w.PostData();
  engine::FetchOptions f;
  f.method = "PUT";
  f.url = server.httpUrl();
  f.body.assign(body.begin(), body.end());
  ASSERT_TRUE(engine::Fetch(f).ok);
  std::lock_guard<std::mutex> lock(mu);
  ASSERT_FALSE(lines.empty());
  bool cut = false;
  for (auto& l : lines) {
    EXPECT_LT(l.size(), 1000u);
    cut = cut || l.find("...(20000 bytes)") != std::string::npos;
  }
  EXPECT_TRUE(cut);
}

// Out of descriptors, the accept loop must pause, not end: once descriptors are free it serves again.
TEST(GameServerLimits, AcceptingGoesOnAfterRunningOutOfDescriptors) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer cannot follow a fork of a process with threads";
#endif
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer runtimes need descriptors of their own: at a limit this low they fail inside the
  // I/O library instead of the server meeting EMFILE. The plain build runs it.
  GTEST_SKIP() << "the descriptor limit is too low for the sanitizer runtimes";
#endif
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    GameServer server;
    int port = server.port();
    rlimit old{};
    ::getrlimit(RLIMIT_NOFILE, &old);
    // Little head room: a few client sockets use it up, so the server's accepts fail.
    int probe = ::dup(0);
    rlimit low{static_cast<rlim_t>(probe + 6), old.rlim_max};
    ::close(probe);
    ::setrlimit(RLIMIT_NOFILE, &low);
    std::vector<int> fds;
    for (int i = 0; i < 20; ++i) {
      int fd = ConnectTo(port);
      if (fd >= 0) fds.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the server meets EMFILE
    for (int fd : fds) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &old);
    int before = server.connectionCount();
    int fd = ConnectTo(port);
    bool ok = fd >= 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (ok && server.connectionCount() == before && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ok = ok && server.connectionCount() > before;
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
