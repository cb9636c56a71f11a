#include "engine/core/IoWait.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace engine {
namespace {
struct State {
  std::mutex m;
  std::condition_variable cv;
  int pending = 0;
};
// Never destroyed: worker threads of the web requests may still signal it while the process exits.
State& S() {
  static State* s = new State;
  return *s;
}
}  // namespace

void IoWait::Begin() {
  std::lock_guard<std::mutex> lock(S().m);
  ++S().pending;
}

void IoWait::End() {
  {
    std::lock_guard<std::mutex> lock(S().m);
    if (S().pending > 0) --S().pending;
    if (S().pending > 0) return;
  }
  S().cv.notify_all();
}

int IoWait::Pending() {
  std::lock_guard<std::mutex> lock(S().m);
  return S().pending;
}

bool IoWait::WaitIdle(int timeoutMs) {
  std::unique_lock<std::mutex> lock(S().m);
  return S().cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return S().pending == 0; });
}

void IoWait::Reset() {
  {
    std::lock_guard<std::mutex> lock(S().m);
    S().pending = 0;
  }
  S().cv.notify_all();
}

}  // namespace engine
