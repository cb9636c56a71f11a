// Engine frame loop costs: an empty frame, a frame with many components, routines resumed per frame,
// and thread-safe posting drained at the frame's delivery point; the CRC-32 every download and
// container check runs, against zlib's in the same loop.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <thread>
#include <vector>

#include "engine/core/Crc32.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace {
// Most of the benchmarks here reset the engine, build their scene outside the timed loop, time
// Engine::Frame and reset again, so objects from one do not add to the frames of the next. Ticker
// supplies the smallest possible Update and also hosts the routines. The posting benchmark instead
// times a whole round of threads posting while the main thread runs frames until every callback
// has run. The CRC benchmark uses no engine state and keeps its own clock.
struct Ticker : engine::Component {
  int n = 0;
  void Update() override { ++n; }
};

void BM_EmptyFrame(benchmark::State& state) {
  engine::Debug::SetConsoleOutput(false);
  engine::Engine::Reset();
  auto& eng = engine::Engine::Get();
  for (auto _ : state) eng.Frame();
  engine::Engine::Reset();
}
BENCHMARK(BM_EmptyFrame);

void BM_FrameWithComponents(benchmark::State& state) {
  engine::Debug::SetConsoleOutput(false);
  engine::Engine::Reset();
  for (int i = 0; i < state.range(0); ++i) engine::GameObject::Create("t")->AddComponent<Ticker>();
  auto& eng = engine::Engine::Get();
  for (auto _ : state) eng.Frame();
  state.SetItemsProcessed(state.iterations() * state.range(0));
  engine::Engine::Reset();
}
BENCHMARK(BM_FrameWithComponents)->Arg(100)->Arg(1000);

void BM_RoutinesPerFrame(benchmark::State& state) {
  engine::Debug::SetConsoleOutput(false);
  engine::Engine::Reset();
  auto* host = engine::GameObject::Create("host")->AddComponent<Ticker>();
  // Captures nothing, so the coroutines do not depend on the lambda object's lifetime. The loop
  // never returns, which keeps the number of live routines at state.range(0) throughout.
  auto loop = []() -> engine::Routine {
    for (;;) co_await engine::NextFrame{};
  };
  for (int i = 0; i < state.range(0); ++i) host->StartRoutine(loop());
  auto& eng = engine::Engine::Get();
  for (auto _ : state) eng.Frame();
  state.SetItemsProcessed(state.iterations() * state.range(0));
  engine::Engine::Reset();
}
BENCHMARK(BM_RoutinesPerFrame)->Arg(100)->Arg(1000);

void BM_PostFromThreads(benchmark::State& state) {
  engine::Debug::SetConsoleOutput(false);
  engine::Engine::Reset();
  const int threads = static_cast<int>(state.range(0));
  constexpr int kPerThread = 20000;
  int64_t total = 0;
  for (auto _ : state) {
    // Every callback holds a reference to this counter, so the pass must not end before all have
    // run. The frame loop waits for the full number: 4 threads make 80,000.
    std::atomic<int> ran{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t)
      posters.emplace_back([&] {
        for (int i = 0; i < kPerThread; ++i) engine::Engine::Get().Post([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
      });
    while (ran.load(std::memory_order_relaxed) < threads * kPerThread) engine::Engine::Get().Frame();
    // All posts have run by now, so this waits only for the threads to exit; destroying a joinable
    // std::thread would terminate the program.
    for (auto& p : posters) p.join();
    total += threads * kPerThread;
  }
  state.SetItemsProcessed(total);
  engine::Engine::Reset();
}
// Real time is used because the posting happens on other threads, which the main thread's CPU time
// would not include.
BENCHMARK(BM_PostFromThreads)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// 128 KiB blocks, as a download writes them; speed_vs_zlib is zlib's time over ours.
void BM_Crc32Blocks(benchmark::State& state) {
  std::vector<unsigned char> block(128 * 1024);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 131 + 7);
  double ours = 0, zlib = 0;
  // Each pass feeds its CRC into the next, so a mismatch carries forward to the single check after
  // the loop.
  std::uint32_t a = 0, b = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    a = engine::Crc32(a, block.data(), block.size());
    auto t1 = std::chrono::steady_clock::now();
    b = static_cast<std::uint32_t>(crc32(b, block.data(), static_cast<uInt>(block.size())));
    auto t2 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    zlib += std::chrono::duration<double>(t2 - t1).count();
    // Only our time becomes the reported time; zlib's goes into the ratio alone. This relies on
    // UseManualTime at the registration.
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  if (a != b) state.SkipWithError("the CRCs differ");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
  state.counters["speed_vs_zlib"] = ours > 0 ? zlib / ours : 0;
}
BENCHMARK(BM_Crc32Blocks)->UseManualTime();
}  // namespace
