/*
 * Keeps the frame clock and, apart from it, the wall clock. BeginFrame picks a frame's delta,
 * fixed or measured by mode, and adds it to the scaled and unscaled totals that the getters read
 * from one TimeState. Clock works on its own mutex-guarded state, where a pinned instant or UTC
 * offset takes the place of the system's, so Time::Reset leaves it as it is.
 */
#include "engine/core/Time.h"

#include <algorithm>
#include <ctime>
#include <mutex>

namespace engine {
namespace {
struct TimeState {
  // Totals are summed as doubles and narrowed only on reading. Past 262144 seconds a float moves
  // in steps of 1/32 s, coarser than a 1/60 s frame.
  double delta = 0, unscaledDelta = 0;
  double time = 0, unscaledTime = 0;
  double realtime = 0;
  int frame = 0;
  float scale = 1;
  float fixedDelta = 0.02f;
  int fixedSteps = 1;
  float frameTime = 1.0f / 60.0f;
  bool realTime = false;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  // Must stay declared after start, whose value it copies.
  std::chrono::steady_clock::time_point last = start;
};
TimeState g;

struct ClockState {
  std::mutex mu;
  bool pinned = false;
  Clock::time_point now;
  std::optional<int64_t> offset;
};
ClockState& C() {
  static ClockState c;
  return c;
}
}  // namespace

float Time::deltaTime() { return static_cast<float>(g.delta); }
float Time::unscaledDeltaTime() { return static_cast<float>(g.unscaledDelta); }
float Time::time() { return static_cast<float>(g.time); }
float Time::unscaledTime() { return static_cast<float>(g.unscaledTime); }
double Time::timeAsDouble() { return g.time; }
double Time::unscaledTimeAsDouble() { return g.unscaledTime; }
float Time::realtimeSinceStartup() { return static_cast<float>(realtimeSinceStartupAsDouble()); }
double Time::realtimeSinceStartupAsDouble() {
  if (g.realTime) return std::chrono::duration<double>(std::chrono::steady_clock::now() - g.start).count();
  return g.realtime;
}
int Time::frameCount() { return g.frame; }
float Time::timeScale() { return g.scale; }
void Time::SetTimeScale(float s) { g.scale = s > 0 ? s : 0; }
float Time::fixedDeltaTime() { return g.fixedDelta; }
// Zero, negative and NaN values leave the old step in place; SetFrameTime differs in accepting 0,
// which gives frames with no time passing.
void Time::SetFixedDeltaTime(float dt) { g.fixedDelta = dt > 0 ? dt : g.fixedDelta; }
int Time::fixedStepsPerFrame() { return g.fixedSteps; }
void Time::SetFixedStepsPerFrame(int n) { g.fixedSteps = std::max(0, n); }
float Time::frameTime() { return g.frameTime; }
void Time::SetFrameTime(float dt) { g.frameTime = dt >= 0 ? dt : g.frameTime; }
bool Time::realTimeMode() { return g.realTime; }
void Time::AdvanceRealtime(double seconds) {
  if (!g.realTime && seconds > 0) g.realtime += seconds;
}
void Time::SetRealTimeMode(bool on) {
  if (on && !g.realTime) {
    // Moves start back by the time already counted, so the reading goes on without a jump: at 5 s,
    // start becomes now minus 5 s.
    g.start = std::chrono::steady_clock::now() - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                     std::chrono::duration<double>(g.realtime));
    g.last = std::chrono::steady_clock::now();
  } else if (!on && g.realTime) {
    // Has to run before the flag changes below, because the getter chooses the measured clock by
    // that flag.
    g.realtime = realtimeSinceStartupAsDouble();
  }
  g.realTime = on;
}

void Time::BeginFrame() {
  double dt;
  if (g.realTime) {
    auto now = std::chrono::steady_clock::now();
    dt = std::chrono::duration<double>(now - g.last).count();
    // A long stall (debugger, suspended device) counts as a third of a second at most.
    dt = std::min(dt, 0.3333);
    // Set to the true time even when dt was capped, so the rest of a stall is dropped and not
    // carried into the next frame.
    g.last = now;
  } else {
    dt = g.frameTime;
    g.realtime += dt;
  }
  g.frame += 1;
  g.unscaledDelta = dt;
  // With a scale of 0 the scaled time stands still, while unscaledTime and the frame count go on.
  g.delta = dt * g.scale;
  g.unscaledTime += dt;
  g.time += g.delta;
}

// Settings go back too: scale, step sizes and mode, with start taken afresh from the steady clock.
void Time::Reset() { g = TimeState{}; }

Clock::time_point Clock::Now() {
  auto& c = C();
  std::lock_guard<std::mutex> l(c.mu);
  return c.pinned ? c.now : std::chrono::system_clock::now();
}
void Clock::SetNow(time_point t) {
  auto& c = C();
  std::lock_guard<std::mutex> l(c.mu);
  c.pinned = true;
  c.now = t;
}
void Clock::Advance(std::chrono::system_clock::duration d) {
  auto& c = C();
  std::lock_guard<std::mutex> l(c.mu);
  if (c.pinned) c.now += d;
}
void Clock::ClearNow() {
  auto& c = C();
  std::lock_guard<std::mutex> l(c.mu);
  c.pinned = false;
}
// A pinned offset is returned whatever t is. Otherwise the offset is the one in force at t, so it
// can differ between summer and winter dates.
int64_t Clock::UtcOffsetSeconds(time_point t) {
  {
    auto& c = C();
    std::lock_guard<std::mutex> l(c.mu);
    if (c.offset) return *c.offset;
  }
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&tt, &local);
  return local.tm_gmtoff;
}
void Clock::SetUtcOffset(std::optional<int64_t> seconds) {
  auto& c = C();
  std::lock_guard<std::mutex> l(c.mu);
  c.offset = seconds;
}
void Clock::Reset() {
  auto& c = C();
  std::lock_guard<std::mutex> l(c.mu);
  c.pinned = false;
  c.offset.reset();
}

}  // namespace engine
