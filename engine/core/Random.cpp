/*
 * Draws from one shared Mersenne Twister, so the order of calls decides each result.
 */
#include "engine/core/Random.h"

#include <random>

namespace engine {
namespace {
constexpr uint32_t kDefaultSeed = 0x5eed1234u;
std::mt19937& Gen() {
  static std::mt19937 gen(kDefaultSeed);
  return gen;
}
}  // namespace

void Random::InitState(uint32_t seed) { Gen().seed(seed); }
int Random::Range(int min, int max) {
  if (max <= min) return min;
  // This distribution includes both ends, hence the minus one: Range(0, 3) gives 0, 1 or 2.
  std::uniform_int_distribution<int64_t> d(min, static_cast<int64_t>(max) - 1);
  return static_cast<int>(d(Gen()));
}
float Random::Range(float min, float max) {
  if (max <= min) return min;
  std::uniform_real_distribution<float> d(min, max);
  return d(Gen());
}
// Divides by the generator's largest output, so 1 can occur.
float Random::value() { return static_cast<float>(Gen()() / 4294967295.0); }
void Random::Reset() { Gen().seed(kDefaultSeed); }
}  // namespace engine
