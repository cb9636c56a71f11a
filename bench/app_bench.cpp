// Application core throughput: main-thread queue posts from several threads with the per-frame drain,
// event dispatch, and the cost of a frame with the application object and nothing queued.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/AppBehaviour.h"
#include "app/AppMgr.h"
#include "app/EventManager.h"
#include "app/Events.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

using namespace emberlyn;

namespace {
void Boot() {
  engine::Debug::SetConsoleOutput(false);
  engine::Engine::Reset();
  AppMgr::ResetForTests();
  engine::GameObject::Create("App")->AddComponent<AppBehaviour>();
  engine::Engine::Get().Frame();
}

// Each posting thread queues kPerThread actions; the main thread runs frames until all have run.
void BM_QueueActionFromThreads(benchmark::State& state) {
  Boot();
  const int threads = static_cast<int>(state.range(0));
  constexpr int kPerThread = 20000;
  int64_t total = 0;
  for (auto _ : state) {
    std::atomic<int> ran{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t)
      posters.emplace_back([&] {
        for (int i = 0; i < kPerThread; ++i)
          AppBehaviour::QueueAction([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
      });
    while (ran.load(std::memory_order_relaxed) < threads * kPerThread) engine::Engine::Get().Frame();
    for (auto& p : posters) p.join();
    total += threads * kPerThread;
  }
  state.SetItemsProcessed(total);
  engine::Engine::Reset();
}
BENCHMARK(BM_QueueActionFromThreads)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// Queued events dispatched by the pump (no budget), one handler each.
void BM_EventDispatch(benchmark::State& state) {
  engine::Debug::SetConsoleOutput(false);
  EventManager mgr;
  int64_t handled = 0;
  mgr.AddListener(Events::UpdateProgress, EventHandler([&](const EventPtr&) { ++handled; }));
  auto ev = std::make_shared<SimpleEventData>(Events::UpdateProgress, 0);
  constexpr int kBatch = 1000;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) mgr.QueueEvent(ev);
    mgr.Update(0);
  }
  state.SetItemsProcessed(handled);
  state.counters["events_per_ms"] =
      benchmark::Counter(static_cast<double>(handled) / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EventDispatch);

void BM_TriggerEvent(benchmark::State& state) {
  engine::Debug::SetConsoleOutput(false);
  EventManager mgr;
  int64_t handled = 0;
  mgr.AddListener(Events::GameInited, EventHandler([&](const EventPtr&) { ++handled; }));
  auto ev = std::make_shared<SimpleEventData>(Events::GameInited, 0);
  for (auto _ : state) mgr.TriggerEvent(ev);
  state.SetItemsProcessed(handled);
}
BENCHMARK(BM_TriggerEvent);

// A frame with the application object, its event pump bound and nothing queued.
void BM_EmptyAppFrame(benchmark::State& state) {
  Boot();
  auto& eng = engine::Engine::Get();
  for (auto _ : state) eng.Frame();
  engine::Engine::Reset();
}
BENCHMARK(BM_EmptyAppFrame);
}  // namespace
