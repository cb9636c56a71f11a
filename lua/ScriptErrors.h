#pragma once
// Where every script error of the host ends: an error a callback, a step machine, an update action, a
// listener, a chunk or `require` raises reaches the state's error sink, which reports it here. Counted
// one by one (a tool reads the count instead of reading the log), and logged with its traceback; an
// error repeated from the same place (the same first line) is logged in full a few times, then counted
// and logged as "<first line> ... repeated N times" at most once a second.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace emberlyn::lua {

class ScriptErrors {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // Full tracebacks logged for one place before its repeats are only counted.
  static constexpr int kFullReports = 3;
  static constexpr std::size_t kMaxPlaces = 1024;

  static ScriptErrors& Instance();

  // Counts and logs one error (text: the message, then the traceback).
  void Report(const std::string& text);
  // Logs the repeats counted and not yet logged whose second is over (or all with `all`).
  void Flush(bool all = false);
  // Every error reported since the last Reset, the collapsed repeats included.
  int64_t count() const;
  // Forgets the count and the places (a new run); the clock goes back to the steady clock.
  void Reset();
  void SetClock(Clock clock);

 private:
  struct Place {
    int64_t seen = 0;
    int64_t unreported = 0;  // repeats counted since the last line about this place
    std::chrono::steady_clock::time_point lastLine;
  };
  std::chrono::steady_clock::time_point Now() const;
  static void Log(const std::string& line);
  static std::string RepeatLine(const std::string& first, int64_t n);

  mutable std::mutex mu_;
  int64_t count_ = 0;
  std::map<std::string, Place> places_;
  Clock clock_;
};

}  // namespace emberlyn::lua
