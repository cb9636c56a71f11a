#pragma once
// What one script call may take. Time: an instruction-count hook ends a call from the host that
// runs past the limit with a script error naming the function (LuaJIT never runs hooks inside
// compiled traces, so the JIT compiler is off while the limit is on). Memory: a counting wrapper
// around LuaJIT's own allocator refuses what would pass the cap ("not enough memory"). A stop
// request interrupts every running call at its next check.
#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "binder/State.h"

namespace emberlyn::lua {

struct ScriptLimitSettings {
  static constexpr int kDefaultTimeMs = 5000;
  static constexpr int kDefaultMemoryMb = 512;
  int timeMs = kDefaultTimeMs;      // EMBERLYN_SCRIPT_TIME_MS; 0: no limit (and the JIT compiler on)
  int memoryMb = kDefaultMemoryMb;  // EMBERLYN_SCRIPT_MEMORY_MB; 0: no cap
  // The deployment settings; a value that is no whole number from 0 up keeps the default.
  static ScriptLimitSettings FromEnvironment();
};

class ScriptLimiter {
 public:
  // Installs the hook and the allocator on a state the binder opened; the limiter must outlive
  // the state (its allocator frees the state's last blocks on close).
  ScriptLimiter(lua_State* L, const ScriptLimitSettings& settings);
  ScriptLimiter(const ScriptLimiter&) = delete;
  ScriptLimiter& operator=(const ScriptLimiter&) = delete;

  const ScriptLimitSettings& settings() const { return settings_; }
  // For tools with a hook of their own (the profiler): the limiter's hook, which they call on
  // count events and give back when done, and whether the JIT compiler may run on L.
  static void Hook(lua_State* L, lua_Debug* ar);
  static bool JitAllowed(lua_State* L);
  int64_t bytesInUse() const { return used_; }
  // The note for a script error after the cap refused memory (once per refusal; the state is
  // collected then), else empty. Called outside script calls.
  std::string TakeMemoryNote(lua_State* L);

 private:
  static void* Alloc(void* ud, void* ptr, size_t osize, size_t nsize);
  [[noreturn]] void Stop(lua_State* L, lua_Debug* ar, const std::string& why);

  ScriptLimitSettings settings_;
  StateLifePtr life_;
  lua_Alloc inner_ = nullptr;
  void* innerUd_ = nullptr;
  int64_t used_ = 0;
  int64_t cap_ = 0;
  int64_t collectedAt_ = 0;  // bytes in use after the last collection made here
  bool refused_ = false;
  uint64_t stoppedSerial_ = 0;  // the outermost call already stopped (its catchers get no further)
  std::string stoppedWhy_;
  uint64_t timedSerial_ = 0;  // the call callStart_ belongs to
  std::chrono::steady_clock::time_point callStart_;
};

// From any thread, async-signal-safe: the script call running now (or else the next one) stops
// with an error saying the process is stopping on signal sig. Calls after it run as usual.
void InterruptScripts(int sig);

}  // namespace emberlyn::lua
