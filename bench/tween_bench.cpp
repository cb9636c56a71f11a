// 10,000 running tweens advanced for one frame, paired with a plain loop computing the same eased
// values in the same run (speed_vs_plain_loop = plain time / tween time; 1 would be free).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "ui/Tweens.h"

namespace {

constexpr int kTweens = 10000;

void BM_Tweens_speed_vs_plain_loop(benchmark::State& state) {
  using emberlyn::TweenScale;
  using emberlyn::UITweener;
  engine::Engine::Reset();
  std::vector<TweenScale*> tweens;
  tweens.reserve(kTweens);
  for (int i = 0; i < kTweens; ++i) {
    auto* go = engine::GameObject::Create("t");
    auto* t = go->AddComponent<TweenScale>();
    t->from = {0, 0, 0};
    t->to = {1, 1, 1};
    // Durations run from 0.5 s for the first tween to about 1.5 s for the last (0.5 + 0.9999), so
    // the loops wrap on different passes instead of all at once.
    t->duration = 0.5f + 0.0001f * static_cast<float>(i);
    t->style = UITweener::Style::Loop;
    // Cycles through the method values 0 to 5. The plain loop casts the same i % 6, so both sides
    // ease the same mix of curves.
    t->method = static_cast<UITweener::Method>(i % 6);
    tweens.push_back(t);
  }
  engine::Engine::Get().RunFrames(2);  // started, moving, with a frame delta
  const auto curve = UITweener::DefaultCurve();
  std::vector<float> factors(kTweens, 0.0f);
  std::vector<engine::Vector3> out(kTweens);
  // Read once, after the two frames. The timed loop runs no further frame, so the plain loop adds
  // this same step on every pass.
  const float dt = engine::Time::unscaledDeltaTime();

  double tweenNs = 0, plainNs = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    // Update is called directly, which keeps the rest of the engine's frame out of the measured
    // time.
    for (TweenScale* t : tweens) t->Update();
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < kTweens; ++i) {
      float f = factors[size_t(i)] + dt / tweens[size_t(i)]->duration;
      // Wraps by keeping the fraction: 1.02 goes on as 0.02, while exactly 1 stays 1.
      if (f > 1) f -= std::floor(f);
      factors[size_t(i)] = f;
      float v = curve->Evaluate(UITweener::Ease(static_cast<UITweener::Method>(i % 6), false, f));
      out[size_t(i)] = engine::Vector3{1, 1, 1} * v;
    }
    // Makes the results count as used, so the compiler cannot drop the plain loop.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    auto t2 = std::chrono::steady_clock::now();
    tweenNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    plainNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  state.SetItemsProcessed(state.iterations() * kTweens);
  state.counters["speed_vs_plain_loop"] = tweenNs > 0 ? plainNs / tweenNs : 0;
  engine::Engine::Reset();
}
BENCHMARK(BM_Tweens_speed_vs_plain_loop)->Unit(benchmark::kMicrosecond);

}  // namespace
