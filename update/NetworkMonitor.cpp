/*
 * Samples reachability at intervals and notifies the listener of a change; Start takes the first
 * value without notifying.
 */
#include "update/NetworkMonitor.h"

#include "engine/core/Time.h"

namespace vorn {

void NetworkMonitor::Start() {
  _reachability = engine::Application::internetReachability();
  _time = engine::Time::time();
  _started = true;
}

// Keeps the old reachability, so a change during the stop is reported at the next poll.
void NetworkMonitor::Restart() {
  _time = engine::Time::time();
  _started = true;
}

void NetworkMonitor::Stop() { _started = false; }

void NetworkMonitor::Update() {
  if (!_started) return;
  float now = engine::Time::time();
  if (now - _time < sampleTime) return;
  auto r = engine::Application::internetReachability();
  if (r != _reachability) {
    // During this call reachability() still returns the old value.
    if (listener) listener->OnReachablityChanged(r);
    _reachability = r;
  }
  _time = now;
}

}  // namespace vorn
