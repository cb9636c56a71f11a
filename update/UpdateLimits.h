#pragma once
// Limits of every web request the update makes (version list, packaged copies, downloads). The
// defaults suit a phone on a poor network; tools and tests set their own before the update starts.
#include <cstdint>

#include "engine/web/WebRequest.h"

namespace vorn {

struct UpdateLimits {
  long connectTimeoutMs = 10000;
  // A transfer slower than this for lowSpeedSeconds counts as a stall and fails like a network error.
  long lowSpeedBytesPerSec = 1000;
  long lowSpeedSeconds = 20;
  std::uint64_t maxListBytes = std::uint64_t(4) << 20;  // the server's version list
  std::int64_t maxFileBytes = std::int64_t(2) << 30;    // any one record of it

  static UpdateLimits& Current();
  // The web limits of a request whose body may hold at most maxBody bytes (0: no cap).
  engine::WebLimits Web(std::uint64_t maxBody = 0) const;
};

}  // namespace vorn
