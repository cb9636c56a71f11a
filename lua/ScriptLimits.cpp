#include "lua/ScriptLimits.h"

#include <chrono>
#include <csignal>
#include <cstdlib>

namespace emberlyn::lua {
namespace {

// Instructions between two checks: a clock read per check costs well under a percent.
constexpr int kCheckEvery = 10000;

std::atomic<int> g_interruptSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

int Setting(const char* name, int def) {
  const char* v = std::getenv(name);
  if (!v || !*v) return def;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  if (*end != '\0' || n < 0 || n > 1000000000L) return def;
  return static_cast<int>(n);
}

std::string Describe(lua_State* L, lua_Debug* ar) {
  // The function the host called (the outermost Lua frame) and where the call was when stopped.
  std::string called;
  lua_Debug d;
  for (int level = 0; lua_getstack(L, level, &d); ++level) {
    if (!lua_getinfo(L, "Sn", &d)) break;
    if (d.what && (std::string(d.what) == "Lua" || std::string(d.what) == "main")) {
      called = d.name ? "'" + std::string(d.name) + "' " : std::string();
      called += std::string(d.what) == "main"
                    ? std::string("main chunk of ") + d.short_src
                    : "<" + std::string(d.short_src) + ":" + std::to_string(d.linedefined) + ">";
    }
  }
  std::string at;
  if (lua_getinfo(L, "Sl", ar) && ar->currentline > 0)
    at = std::string(ar->short_src) + ":" + std::to_string(ar->currentline);
  std::string s = called.empty() ? std::string("a script function") : "function " + called;
  if (!at.empty()) s += " (at " + at + ")";
  return s;
}

}  // namespace

ScriptLimitSettings ScriptLimitSettings::FromEnvironment() {
  ScriptLimitSettings s;
  s.timeMs = Setting("EMBERLYN_SCRIPT_TIME_MS", kDefaultTimeMs);
  s.memoryMb = Setting("EMBERLYN_SCRIPT_MEMORY_MB", kDefaultMemoryMb);
  return s;
}

void InterruptScripts(int sig) { g_interruptSignal.store(sig, std::memory_order_relaxed); }

ScriptLimiter::ScriptLimiter(lua_State* L, const ScriptLimitSettings& settings)
    : settings_(settings), life_(GetLifePtr(L)) {
  cap_ = static_cast<int64_t>(settings_.memoryMb) << 20;
  // What the state holds so far came from the inner allocator; its frees pass through the wrapper.
  used_ = static_cast<int64_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0);
  inner_ = lua_getallocf(L, &innerUd_);
  lua_setallocf(L, &ScriptLimiter::Alloc, this);
  lua_sethook(L, &ScriptLimiter::Hook, LUA_MASKCOUNT, kCheckEvery);
  // Compiled traces never reach the hook: `while true do end` would run on for ever.
  if (settings_.timeMs > 0) luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
}

bool ScriptLimiter::JitAllowed(lua_State* L) {
  void* ud = nullptr;
  if (lua_getallocf(L, &ud) != &ScriptLimiter::Alloc) return true;
  return static_cast<ScriptLimiter*>(ud)->settings_.timeMs <= 0;
}

std::string ScriptLimiter::TakeMemoryNote(lua_State* L) {
  if (!refused_) return {};
  refused_ = false;
  // What the stopped call held is garbage now; without room LuaJIT would not get to collect it.
  lua_gc(L, LUA_GCCOLLECT, 0);
  collectedAt_ = used_;
  return "script memory is capped at " + std::to_string(settings_.memoryMb) + " MB (EMBERLYN_SCRIPT_MEMORY_MB)";
}

void* ScriptLimiter::Alloc(void* ud, void* ptr, size_t osize, size_t nsize) {
  auto* self = static_cast<ScriptLimiter*>(ud);
  if (ptr == nullptr) osize = 0;
  const int64_t grow = static_cast<int64_t>(nsize) - static_cast<int64_t>(osize);
  if (grow > 0 && self->cap_ > 0 && self->used_ + grow > self->cap_) {
    self->refused_ = true;
    return nullptr;  // LuaJIT raises "not enough memory"
  }
  void* p = self->inner_(self->innerUd_, ptr, osize, nsize);
  if (p != nullptr || nsize == 0) self->used_ += grow;
  return p;
}

void ScriptLimiter::Stop(lua_State* L, lua_Debug* ar, const std::string& why) {
  // Every instruction checks from now on, so a script that catches the error cannot go on.
  if (&why != &stoppedWhy_) stoppedWhy_ = why;
  stoppedSerial_ = life_->callSerial;
  lua_sethook(L, &ScriptLimiter::Hook, LUA_MASKCOUNT, 1);
  {
    std::string msg = why + ": " + Describe(L, ar);
    lua_pushlstring(L, msg.data(), msg.size());
  }
  lua_error(L);
  std::abort();  // lua_error does not return
}

void ScriptLimiter::Hook(lua_State* L, lua_Debug* ar) {
  void* ud = nullptr;
  if (lua_getallocf(L, &ud) != &ScriptLimiter::Alloc) return;
  auto* self = static_cast<ScriptLimiter*>(ud);
  StateLife& life = *self->life_;
  if (life.callDepth == 0) return;  // the host's own set-up code
  // LuaJIT collects by its own pace, which may lie past the cap; near it, collect here, where a
  // collection is safe (the allocator itself cannot).
  if (self->cap_ > 0 && self->used_ > self->cap_ - self->cap_ / 4 &&
      self->used_ > self->collectedAt_ + self->cap_ / 8) {
    lua_gc(L, LUA_GCCOLLECT, 0);
    self->collectedAt_ = self->used_;
  }
  if (self->stoppedSerial_ != 0) {
    if (self->stoppedSerial_ == life.callSerial) self->Stop(L, ar, self->stoppedWhy_);
    self->stoppedSerial_ = 0;  // a new call: back to the usual checks
    lua_sethook(L, &ScriptLimiter::Hook, LUA_MASKCOUNT, kCheckEvery);
  }
  // A stop request ends the call running now; the calls of the orderly quit run as usual.
  if (int sig = g_interruptSignal.exchange(0, std::memory_order_relaxed)) {
    self->Stop(L, ar,
               std::string("script call interrupted: the process is stopping (") +
                   (sig == SIGINT    ? "SIGINT"
                    : sig == SIGTERM ? "SIGTERM"
                                     : "signal " + std::to_string(sig)) +
                   ")");
  }
  if (self->settings_.timeMs <= 0) return;
  // A call is timed from its first check (at most kCheckEvery instructions in), so calls that end
  // sooner never read the clock.
  const auto now = std::chrono::steady_clock::now();
  if (self->timedSerial_ != life.callSerial) {
    self->timedSerial_ = life.callSerial;
    self->callStart_ = now;
    return;
  }
  if (now - self->callStart_ > std::chrono::milliseconds(self->settings_.timeMs)) {
    self->Stop(L, ar,
               "script call stopped after the time limit of " + std::to_string(self->settings_.timeMs) +
                   " ms (EMBERLYN_SCRIPT_TIME_MS)");
  }
}

}  // namespace emberlyn::lua
