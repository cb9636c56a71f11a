// Loopback round trips through GameNetClient with the frame loop free-running: requests per second
// and the Send-to-OnGetMsg latency (p50/p99) in socket and HTTP mode.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "net/GameNetClient.h"
#include "tools/GameServer.h"

namespace {

using Clock = std::chrono::steady_clock;

void RoundTrips(benchmark::State& state, bool socket) {
  engine::Debug::SetConsoleOutput(false);
  engine::Engine::Reset();
  emberlyn::tools::GameServer server;
  auto* client = emberlyn::GameNetClient::Create();
  client->SetUrl(socket ? server.socketUrl() : server.httpUrl());
  int received = 0;
  client->OnGetMsg = [&](std::shared_ptr<emberlyn::SocketPackage> p) {
    if (p->ActionId == 1008) ++received;
  };
  std::vector<double> latencies;
  latencies.reserve(100000);
  for (auto _ : state) {
    int want = received + 1;
    auto start = Clock::now();
    client->Writer().WriteActionId(1008);
    client->SendCurAction(1008);
    while (received < want) engine::Engine::Get().Frame();
    latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations());
  if (!latencies.empty()) {
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) { return latencies[static_cast<std::size_t>(q * (latencies.size() - 1))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
  }
  engine::Engine::Reset();
}

void BM_SocketRoundTrip(benchmark::State& state) { RoundTrips(state, true); }
void BM_HttpRoundTrip(benchmark::State& state) { RoundTrips(state, false); }

BENCHMARK(BM_SocketRoundTrip)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_HttpRoundTrip)->UseRealTime()->MinTime(1.0);

}  // namespace
