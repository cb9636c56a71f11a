/*
 * Counts script errors and thins out repeated ones in the log, keyed by the first line of their
 * text. Report logs a place in full at first, then collapses its repeats; Flush writes out repeats
 * that no later error from the same place has brought to the log. The mutex guards the count, the
 * places and the clock, and logging happens after it is released.
 */
#include "lua/ScriptErrors.h"

#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace emberlyn::lua {

ScriptErrors& ScriptErrors::Instance() {
  static ScriptErrors errors;
  return errors;
}

namespace {
const engine::ResetRegistration kReset(engine::Engine::ResetOrder::Lua, "ScriptErrors",
                                       [] { ScriptErrors::Instance().Reset(); });
}  // namespace

std::chrono::steady_clock::time_point ScriptErrors::Now() const {
  // Called with mu_ held, since clock_ is guarded by it; a clock set through SetClock must not
  // call back into the methods that lock.
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

void ScriptErrors::Log(const std::string& line) { engine::Debug::LogError(line); }

std::string ScriptErrors::RepeatLine(const std::string& first, int64_t n) {
  return first + " ... repeated " + std::to_string(n) + (n == 1 ? " time" : " times");
}

void ScriptErrors::Report(const std::string& text) {
  const std::string first = text.substr(0, text.find('\n'));
  std::string line;
  {
    std::lock_guard<std::mutex> lock(mu_);
    ++count_;
    auto it = places_.find(first);
    // Errors whose first line changes every time (a counter in the message) would grow the table
    // without end: past a bound, new places are logged in full and not tracked.
    if (it == places_.end() && places_.size() < kMaxPlaces) it = places_.emplace(first, Place{}).first;
    const auto now = Now();
    if (it == places_.end()) {
      line = text;
    } else {
      Place& p = it->second;
      // With kFullReports at 3, reports 1 to 3 appear in full. If 4 and 5 follow within a second
      // of the third and 6 comes after that second, the sixth logs "repeated 3 times".
      if (++p.seen <= kFullReports) {
        line = text;
        p.lastLine = now;
      } else if (++p.unreported; now - p.lastLine >= std::chrono::seconds(1)) {
        line = RepeatLine(first, p.unreported);
        p.unreported = 0;
        p.lastLine = now;
      }
    }
  }
  // Logged outside the lock: a log listener may read the count.
  if (!line.empty()) Log(line);
}

void ScriptErrors::Flush(bool all) {
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const auto now = Now();
    for (auto& [first, p] : places_) {
      if (p.unreported == 0 || (!all && now - p.lastLine < std::chrono::seconds(1))) continue;
      lines.push_back(RepeatLine(first, p.unreported));
      p.unreported = 0;
      p.lastLine = now;
    }
  }
  for (auto& l : lines) Log(l);
}

int64_t ScriptErrors::count() const {
  std::lock_guard<std::mutex> lock(mu_);
  return count_;
}

void ScriptErrors::Reset() {
  std::lock_guard<std::mutex> lock(mu_);
  count_ = 0;
  // Repeats not yet flushed are dropped without a log line.
  places_.clear();
  clock_ = nullptr;
}

void ScriptErrors::SetClock(Clock clock) {
  std::lock_guard<std::mutex> lock(mu_);
  clock_ = std::move(clock);
}

}  // namespace emberlyn::lua
