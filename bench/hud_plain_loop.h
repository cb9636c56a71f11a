#pragma once
// The yardstick of the HUD benchmarks: the same number of vertices written into a flat array kept
// between frames, each with the same arithmetic as a quad corner of the mesh rebuild (position,
// uv, uv2, colour). A benchmark runs one pass of it next to each of its frames, taking turns to go
// first, and reports time_vs_plain_loop = its time / the loop's time (lower is better).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "engine/math/Types.h"

namespace emberlyn::bench {

struct PlainVertex {
  engine::Vector3 pos;
  engine::Vector2 uv;
  engine::Vector2 offset;
  engine::Color32 colour;
};

class PlainLoop {
 public:
  explicit PlainLoop(int vertices) : out_(static_cast<size_t>(vertices)) {}
  // One pass over every vertex; returns its time in seconds.
  double Pass() {
    const auto start = std::chrono::steady_clock::now();
    const float s = 0.8f + static_cast<float>(pass_++ & 1) * 0.01f;
    const int n = static_cast<int>(out_.size());
    for (int k = 0; k < n; ++k) {
      PlainVertex& v = out_[static_cast<size_t>(k)];
      v.pos = {static_cast<float>(k), 1, 2};
      v.offset = {(static_cast<float>(k & 31) + 5) * s + 1, (static_cast<float>(k & 15)) * s + 1};
      v.uv = {0.5f, 0.25f};
      v.colour = {255, 255, 255, 255};
    }
    benchmark::DoNotOptimize(out_.data());
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  std::vector<PlainVertex> out_;
  int64_t pass_ = 0;
};

// Runs frame() and one plain pass per iteration, alternating which goes first, and reports the
// ratio and both sides' times per frame.
template <class Frame>
void PairWithPlainLoop(benchmark::State& state, int vertices, Frame&& frame) {
  PlainLoop plain(vertices);
  double ours = 0, loop = 0;
  int64_t round = 0;
  for (auto _ : state) {
    const bool oursFirst = (round++ & 1) == 0;
    if (!oursFirst) loop += plain.Pass();
    const auto t0 = std::chrono::steady_clock::now();
    frame();
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (oursFirst) loop += plain.Pass();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["vertices"] = vertices;
  state.counters["hud_us"] = ours * 1e6 / n;
  state.counters["plain_us"] = loop * 1e6 / n;
  state.counters["time_vs_plain_loop"] = loop > 0 ? ours / loop : 0;
}

}  // namespace emberlyn::bench
