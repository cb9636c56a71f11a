#pragma once
// The engine's random source: seeded, so runs repeat; Engine::Reset re-seeds it.
#include <cstdint>

namespace engine {
class Random {
 public:
  static void InitState(uint32_t seed);
  // min inclusive, max exclusive; returns min when max <= min.
  static int Range(int min, int max);
  // min and max inclusive.
  static float Range(float min, float max);
  static float value();  // 0..1 inclusive
  static void Reset();
};
}  // namespace engine
