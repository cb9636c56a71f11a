/*
 * Holds one process-wide set of limits and copies it into the engine's form, adding the caller's
 * body cap.
 */
#include "update/UpdateLimits.h"

namespace vorn {

UpdateLimits& UpdateLimits::Current() {
  static UpdateLimits limits;
  return limits;
}

engine::WebLimits UpdateLimits::Web(std::uint64_t maxBody) const {
  engine::WebLimits w;
  w.connectTimeoutMs = connectTimeoutMs;
  w.lowSpeedBytesPerSec = lowSpeedBytesPerSec;
  w.lowSpeedSeconds = lowSpeedSeconds;
  w.maxBodyBytes = maxBody;
  return w;
}

}  // namespace vorn
