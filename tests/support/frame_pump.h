#pragma once
// Results of the worker, socket and HTTP threads reach the tests only inside a frame.
#include <chrono>
#include <functional>
#include <thread>

#include "engine/core/Engine.h"

namespace emberlyn::testing {

// Runs frames until pred holds; false when ms pass first.
inline bool RunUntil(const std::function<bool()>& pred, int ms = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    engine::Engine::Get().Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace emberlyn::testing
