// Loopback round trips through GameNetClient with the frame loop free-running.
//
// SocketRoundTrip pairs the client with a minimal echo over the same kind of socket: both talk to
// one small peer that answers every frame with the reply the test game server gives to the same
// request (taken from it once at the start). In each iteration the client makes kTrips round trips
// (Send until OnGetMsg) and then a blocking TCP client writes the same request bytes and reads the
// same reply bytes kTrips times. speed_vs_echo = echo time / client time (higher is better);
// rtt_us and echo_rtt_us are the mean round trips, p50_us/p99_us the client's spread.
// HttpRoundTrip times the HTTP mode against the test game server (no reference).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "net/GameNetClient.h"
#include "net/NetWriter.h"
#include "net/SocketConnect.h"
#include "tools/GameServer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTrips = 50;
constexpr int32_t kAction = 1008;

bool SendAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool RecvAll(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t r = ::recv(fd, p, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

void NoDelay(int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int ConnectLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("connect");
  NoDelay(fd);
  return fd;
}

// One framed read: [int32 length][length bytes], the length included in the result.
emberlyn::Bytes ReadFrame(int fd) {
  emberlyn::Bytes f(4);
  if (!RecvAll(fd, f.data(), 4)) return {};
  f.resize(4 + Le32(f.data()));
  if (!RecvAll(fd, f.data() + 4, f.size() - 4)) return {};
  return f;
}

// Answers every frame it reads with `reply`, one blocking thread per connection.
class CannedPeer {
 public:
  explicit CannedPeer(emberlyn::Bytes reply) : reply_(std::move(reply)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 8) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("peer listen");
    port_ = ntohs(a.sin_port);
    accepter_ = std::thread([this] {
      while (true) {
        int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return;  // the listening socket was shut down
        NoDelay(c);
        std::lock_guard<std::mutex> lock(m_);
        conns_.push_back(c);
        serving_.emplace_back([this, c] {
          std::vector<uint8_t> buf(4);
          while (true) {
            if (!RecvAll(c, buf.data(), 4)) return;
            buf.resize(4 + Le32(buf.data()));
            if (!RecvAll(c, buf.data() + 4, buf.size() - 4) || !SendAll(c, reply_.data(), reply_.size())) return;
            buf.resize(4);
          }
        });
      }
    });
  }
  ~CannedPeer() {
    ::shutdown(listen_, SHUT_RDWR);
    accepter_.join();
    for (int c : conns_) ::shutdown(c, SHUT_RDWR);
    for (auto& t : serving_) t.join();
    for (int c : conns_) ::close(c);
    ::close(listen_);
  }
  int port() const { return port_; }

 private:
  emberlyn::Bytes reply_;
  int listen_ = -1;
  int port_ = 0;
  std::thread accepter_;
  std::mutex m_;
  std::vector<int> conns_;
  std::vector<std::thread> serving_;
};

// The request the client sends for kAction and the test game server's reply to it.
struct Exchange {
  emberlyn::Bytes request, reply;
};

Exchange TakeExchange() {
  emberlyn::tools::GameServer server;
  emberlyn::NetWriter writer;
  writer.SetIsSocket(true);
  writer.WriteActionId(kAction);
  Exchange e;
  e.request = writer.PostData();
  int fd = ConnectLoopback(server.port());
  if (!SendAll(fd, e.request.data(), e.request.size())) throw std::runtime_error("send");
  e.reply = ReadFrame(fd);
  ::close(fd);
  if (e.reply.empty()) throw std::runtime_error("no reply from the game server");
  return e;
}

// p50_us and p99_us of the round trips in microseconds.
void Spread(benchmark::State& state, std::vector<double>& latencies) {
  if (latencies.empty()) return;
  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double q) { return latencies[static_cast<std::size_t>(q * (latencies.size() - 1))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
}

void BM_SocketRoundTrip(benchmark::State& state) {
  engine::Debug::SetConsoleOutput(false);
  engine::Engine::Reset();
  // No heartbeat during the run: its answer would count as a reply.
  auto& timings = emberlyn::SocketConnect::DefaultTimings();
  const emberlyn::SocketTimings saved = timings;
  timings.heartbeatMs = 3600 * 1000;
  const Exchange ex = TakeExchange();
  {
    CannedPeer peer(ex.reply);
    auto* client = emberlyn::GameNetClient::Create();
    client->SetUrl("127.0.0.1:" + std::to_string(peer.port()));
    int received = 0;
    client->OnGetMsg = [&](std::shared_ptr<emberlyn::SocketPackage> p) {
      if (p->ActionId == kAction) ++received;
    };
    auto roundTrip = [&] {
      int want = received + 1;
      client->Writer().WriteActionId(kAction);
      client->SendCurAction(kAction);
      while (received < want) engine::Engine::Get().Frame();
    };
    roundTrip();  // connects

    const int echo = ConnectLoopback(peer.port());
    emberlyn::Bytes in(ex.reply.size());
    auto echoTrip = [&] {
      if (!SendAll(echo, ex.request.data(), ex.request.size()) || !RecvAll(echo, in.data(), in.size()))
        throw std::runtime_error("echo peer gone");
    };
    echoTrip();

    std::vector<double> latencies;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
      auto t0 = Clock::now();
      for (int i = 0; i < kTrips; ++i) {
        auto start = Clock::now();
        roundTrip();
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      }
      auto t1 = Clock::now();
      for (int i = 0; i < kTrips; ++i) echoTrip();
      auto t2 = Clock::now();
      ours += std::chrono::duration<double>(t1 - t0).count();
      theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    ::close(echo);
    // An iteration's time holds both sides; the counters below part them.
    const double trips = static_cast<double>(state.iterations()) * kTrips;
    state.counters["rtt_us"] = ours / trips * 1e6;
    state.counters["echo_rtt_us"] = theirs / trips * 1e6;
    state.counters["speed_vs_echo"] = theirs / ours;
    Spread(state, latencies);
    engine::Engine::Reset();  // the client closes its connection before the peer goes
  }
  timings = saved;
}

void BM_HttpRoundTrip(benchmark::State& state) {
  engine::Debug::SetConsoleOutput(false);
  engine::Engine::Reset();
  emberlyn::tools::GameServer server;
  auto* client = emberlyn::GameNetClient::Create();
  client->SetUrl(server.httpUrl());
  int received = 0;
  client->OnGetMsg = [&](std::shared_ptr<emberlyn::SocketPackage> p) {
    if (p->ActionId == kAction) ++received;
  };
  std::vector<double> latencies;
  for (auto _ : state) {
    int want = received + 1;
    auto start = Clock::now();
    client->Writer().WriteActionId(kAction);
    client->SendCurAction(kAction);
    while (received < want) engine::Engine::Get().Frame();
    latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations());
  Spread(state, latencies);
  engine::Engine::Reset();
}

BENCHMARK(BM_SocketRoundTrip)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_HttpRoundTrip)->UseRealTime()->MinTime(1.0);

}  // namespace
