// Engine frame loop costs: an empty frame, a frame with many components, a frame of a screen-like
// scene against a plain loop over its hooks, routines resumed per frame, thread-safe posting drained
// at the frame's delivery point, and tearing a scene of many roots down; the CRC-32 every download
// and container check runs, against zlib's in the same loop.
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

// A screen as the demo shows one: canvases of windows, rows and widgets (409 objects a canvas, two
// components each), where few components have per-frame hooks (1 in 8 an Update, 1 in 16 a GUI
// hook, the windows a late hook) and one window of each canvas is closed (inactive). The reference
// calls the same hooks of the same components from a plain list, in the same loop: the least a frame
// must do. time_vs_plain = our frame's time / the plain loop's (lower is better).
struct Widget : engine::Component {};
struct Animated : engine::Component {
  int n = 0;
  void Update() override { ++n; }
};
struct Drawn : engine::Component {
  int n = 0;
  void OnGUI() override { ++n; }
};
struct Laid : engine::Component {
  int n = 0;
  void LateUpdate() override { ++n; }
};

void BM_ScreenFrame(benchmark::State& state) {
  engine::Debug::SetConsoleOutput(false);
  engine::Engine::Reset();
  const int canvases = static_cast<int>(state.range(0));
  std::vector<engine::Component*> updates, lates, guis, closed;
  int count = 0;
  auto widget = [&](engine::GameObject* g) {
    g->AddComponent<Widget>();
    ++count;
    if (count % 8 == 0) {
      updates.push_back(g->AddComponent<Animated>());
    } else if (count % 16 == 1) {
      guis.push_back(g->AddComponent<Drawn>());
    } else {
      g->AddComponent<Widget>();
    }
  };
  for (int c = 0; c < canvases; ++c) {
    auto* canvas = engine::GameObject::Create("Canvas");
    widget(canvas);
    for (int w = 0; w < 8; ++w) {
      auto* window = engine::GameObject::Create("Window", canvas);
      window->AddComponent<Widget>();
      lates.push_back(window->AddComponent<Laid>());
      for (int r = 0; r < 10; ++r) {
        auto* row = engine::GameObject::Create("Row", window);
        widget(row);
        for (int k = 0; k < 4; ++k) widget(engine::GameObject::Create("Item", row));
      }
      if (w == 7) {
        window->SetActive(false);
        closed.push_back(lates.back());
      }
    }
  }
  auto& eng = engine::Engine::Get();
  eng.Frame();  // starts
  // The plain list holds what is active, in the engine's order (creation order).
  auto active = [&](std::vector<engine::Component*>& v) {
    std::erase_if(v, [](engine::Component* c) { return !c->isActiveAndEnabled(); });
  };
  active(updates);
  active(lates);
  active(guis);
  using Clock = std::chrono::steady_clock;
  double ours = 0, plain = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    eng.Frame();
    auto t1 = Clock::now();
    for (auto* c : updates) c->Update();
    for (auto* c : lates) c->LateUpdate();
    for (auto* c : guis) c->OnGUI();
    auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    plain += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["objects"] = static_cast<double>(eng.objectCount());
  state.counters["time_vs_plain"] = plain > 0 ? ours / plain : 0;
  engine::Engine::Reset();
}
BENCHMARK(BM_ScreenFrame)->Arg(5)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Tearing down a scene of N roots (one component each) by unloading it; per_object is the time for
// one object, which should not grow with N.
void BM_UnloadRoots(benchmark::State& state) {
  engine::Debug::SetConsoleOutput(false);
  engine::Engine::Reset();
  const int n = static_cast<int>(state.range(0));
  auto& eng = engine::Engine::Get();
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < n; ++i) engine::GameObject::Create("r")->AddComponent<Ticker>();
    state.ResumeTiming();
    eng.UnloadScene();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["per_object"] = benchmark::Counter(static_cast<double>(state.iterations() * n),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  engine::Engine::Reset();
}
BENCHMARK(BM_UnloadRoots)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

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
    std::atomic<int> ran{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t)
      posters.emplace_back([&] {
        for (int i = 0; i < kPerThread; ++i)
          engine::Engine::Get().Post([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
      });
    while (ran.load(std::memory_order_relaxed) < threads * kPerThread) engine::Engine::Get().Frame();
    for (auto& p : posters) p.join();
    total += threads * kPerThread;
  }
  state.SetItemsProcessed(total);
  engine::Engine::Reset();
}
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
