#pragma once
// Threads that stand-in services start for work a real SDK does on its own threads. Join waits for
// every one of them, including those started while it waits (Engine::Reset, tests).
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/IoWait.h"

namespace engine {

class Workers {
 public:
  ~Workers() { Join(); }
  // The work counts as I/O in flight (engine::IoWait) until it returned: by then it has handed its
  // result on to the main thread or to the next thread that counts.
  void Spawn(std::function<void()> fn) {
    std::lock_guard<std::mutex> g(mu_);
    IoWait::Begin();
    threads_.emplace_back([fn = std::move(fn)] {
      struct Done {
        ~Done() { IoWait::End(); }
      } done;
      fn();
    });
  }
  void Join() {
    for (;;) {
      std::vector<std::thread> running;
      {
        std::lock_guard<std::mutex> g(mu_);
        running.swap(threads_);
      }
      if (running.empty()) return;
      for (auto& t : running) t.join();
    }
  }

 private:
  std::mutex mu_;
  std::vector<std::thread> threads_;
};

}  // namespace engine
