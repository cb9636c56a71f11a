#pragma once
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace emberlyn::detail {

// Capacity after growing a stream of capacity `cap` for `n` more bytes at `pos`: n rounded up to
// a multiple of 4096 plus twice the capacity (never less than pos + n). Throws std::length_error
// when pos + n does not fit a 32-bit size.
inline int64_t NextStreamCapacity(int64_t pos, int64_t n, int64_t cap) {
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int64_t kStep = 4096;
  const int64_t need = pos + n;
  if (need > kMax) throw std::length_error("archive stream: size too large");
  int64_t next = (n + kStep - 1) / kStep * kStep + 2 * cap;
  if (next < need) next = need;  // only when the position stands past the storage
  return next > kMax ? kMax : next;
}

}  // namespace emberlyn::detail
