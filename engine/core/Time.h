#pragma once
// The engine clock. Deterministic by default: every frame advances by a fixed frame time (1/60 s),
// so tests count frames and seconds exactly. The player switches on real-time mode, where a frame's
// delta is the measured wall time since the previous frame.
//
// Values read during frame N: frameCount() == N (the first frame is 1), time() is the scaled time at
// the start of frame N (the sum of scaled deltas up to and including N), deltaTime() the delta of N.
#include <chrono>
#include <cstdint>
#include <optional>

namespace engine {

class Time {
 public:
  static float deltaTime();
  static float unscaledDeltaTime();
  static float time();
  static float unscaledTime();
  static double timeAsDouble();
  static double unscaledTimeAsDouble();
  static float realtimeSinceStartup();
  static double realtimeSinceStartupAsDouble();
  static int frameCount();

  static float timeScale();
  static void SetTimeScale(float scale);  // negative values count as 0

  static float fixedDeltaTime();
  static void SetFixedDeltaTime(float dt);
  // Fixed steps run per frame in deterministic mode (real-time mode accumulates instead).
  static int fixedStepsPerFrame();
  static void SetFixedStepsPerFrame(int n);

  // Frame time of deterministic mode.
  static float frameTime();
  static void SetFrameTime(float dt);
  static bool realTimeMode();
  static void SetRealTimeMode(bool on);
  // Deterministic mode: moves the real-time clock on within a frame (tests of time budgets).
  static void AdvanceRealtime(double seconds);

  // Called by the engine at the start of every frame.
  static void BeginFrame();
  // Back to start-up values (Engine::Reset).
  static void Reset();
};

// Wall clock for dates and time stamps: the system clock unless a test pins "now" or the time zone.
class Clock {
 public:
  using time_point = std::chrono::system_clock::time_point;
  static time_point Now();
  static void SetNow(time_point t);
  static void Advance(std::chrono::system_clock::duration d);  // only while pinned
  static void ClearNow();
  // Offset of local time from UTC at instant t, in seconds (the device's time zone unless pinned).
  static int64_t UtcOffsetSeconds(time_point t);
  static void SetUtcOffset(std::optional<int64_t> seconds);
  static void Reset();
};

}  // namespace engine
