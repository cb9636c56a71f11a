/*
 * Implements decimal truncation, a random integer and the reuse of one StringBuilder, which
 * Acquire takes out of the cache and Release puts back.
 */
#include "app/Utils.h"

#include <cmath>
#include <cstdint>

#include "engine/core/Random.h"

namespace emberlyn {

double MathUtils::Truncate(double num, int cnt) {
  // 10^18 is the largest power of ten a 64-bit integer holds; more decimals than that change nothing.
  int64_t p = 1;
  for (int i = 0; i < cnt && i < 18; ++i) p *= 10;
  // For 3.149 and cnt 2 this is trunc(314.9) / 100, so 3.14.
  return std::trunc(static_cast<double>(p) * num) / static_cast<double>(p);
}

int RandomHelper::RangeInt(int min, int max) { return engine::Random::Range(min, max); }

StringBuilder StringBuilderCache::Acquire(size_t capacity) {
  if (_cache && _cache->Capacity() >= capacity) {
    StringBuilder sb = std::move(*_cache);
    // A moved-from optional still has a value; without the reset a second Acquire could take the
    // emptied builder.
    _cache.reset();
    sb.Clear();
    return sb;
  }
  return StringBuilder(capacity);
}

std::string StringBuilderCache::GetStringAndRelease(StringBuilder sb) {
  std::string s = sb.ToString();
  Release(std::move(sb));
  return s;
}

void StringBuilderCache::Release(StringBuilder sb) {
  // Larger builders are dropped, and whatever was cached stays.
  if (sb.Capacity() <= MAX_BUILDER_SIZE) _cache = std::move(sb);
}

}  // namespace emberlyn
