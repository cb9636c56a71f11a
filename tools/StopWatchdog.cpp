#include "tools/StopWatchdog.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

#include "lua/ScriptLimits.h"

namespace emberlyn::tools {
namespace {

// Plain values only: the thread runs on while the process exits.
int g_pipe[2] = {-1, -1};
std::atomic<bool> g_mainReturned{false};
std::atomic<int> g_runs{0};

void Say(const char* text) {
  // Straight to the descriptor: the main thread may hold the stream's lock for ever.
  size_t n = 0;
  while (text[n] != '\0') ++n;
  while (n > 0) {
    ssize_t w = ::write(STDOUT_FILENO, text, n);
    if (w <= 0 && errno != EINTR) return;
    if (w > 0) {
      text += w;
      n -= static_cast<size_t>(w);
    }
  }
}

// Waits up to ms for the run to end; true when it did.
bool RunEndsWithin(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (g_runs.load() > 0) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void Watch() {
  for (;;) {
    unsigned char sig = 0;
    ssize_t n = ::read(g_pipe[0], &sig, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    if (g_runs.load() == 0) continue;  // no run to stop: the process ends on its own
    const char* name = sig == SIGINT ? "SIGINT" : "SIGTERM";
    if (RunEndsWithin(StopWatchdog::kInterruptMs)) continue;
    // Before Main returned a stopped script fails the boot (exit 1); the forced end below keeps the
    // signal's code instead.
    if (g_mainReturned.load()) lua::InterruptScripts(sig);
    if (RunEndsWithin(StopWatchdog::kExitMs - StopWatchdog::kInterruptMs)) continue;
    const int code = g_mainReturned.load() ? 0 : 128 + sig;
    char line[200];
    std::snprintf(line, sizeof line,
                  "player: stop requested (%s) but the main thread did not quit within %d ms; exiting with %d\n", name,
                  StopWatchdog::kExitMs, code);
    Say(line);
    ::_exit(code);
  }
}

}  // namespace

void StopWatchdog::Install() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (::pipe2(g_pipe, O_CLOEXEC) != 0) return;
    std::thread(&Watch).detach();
  });
}

void StopWatchdog::Notify(int sig) {
  if (g_pipe[1] < 0) return;
  const int saved = errno;
  unsigned char b = static_cast<unsigned char>(sig);
  [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &b, 1);
  errno = saved;
}

void StopWatchdog::MainReturned() { g_mainReturned.store(true); }

StopWatchdog::RunScope::RunScope() {
  g_mainReturned.store(false);
  g_runs.fetch_add(1);
}

StopWatchdog::RunScope::~RunScope() { g_runs.fetch_sub(1); }

}  // namespace emberlyn::tools
