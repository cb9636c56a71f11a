#pragma once
// The yardstick of the HUD benchmarks: the same number of vertices written into a flat array, each
// with the same arithmetic as a quad corner of the mesh rebuild. A benchmark reports
// speed_vs_plain_loop = plain / hud (above 1 is faster than the plain loop).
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

inline double PlainLoopSeconds(int vertices, int64_t iterations) {
  std::vector<PlainVertex> out(static_cast<size_t>(vertices));
  const auto start = std::chrono::steady_clock::now();
  for (int64_t it = 0; it < iterations; ++it) {
    const float s = 0.8f + static_cast<float>(it & 1) * 0.01f;
    for (int k = 0; k < vertices; ++k) {
      PlainVertex& v = out[static_cast<size_t>(k)];
      v.pos = {static_cast<float>(k), 1, 2};
      v.offset = {(static_cast<float>(k & 31) + 5) * s + 1, (static_cast<float>(k & 15)) * s + 1};
      v.uv = {0.5f, 0.25f};
      v.colour = {255, 255, 255, 255};
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace emberlyn::bench
