#pragma once
// Polls the device's reachability every sampleTime seconds of level time and tells its listener
// when the value changed since the last poll.
#include "engine/app/Application.h"
#include "engine/core/Component.h"
#include "update/INetworkMonitorListener.h"

namespace vorn {

class NetworkMonitor : public engine::Component {
 public:
  INetworkMonitorListener* listener = nullptr;
  float sampleTime = 0.5f;

  void Restart();
  void Stop();
  engine::NetworkReachability reachability() const { return _reachability; }

  void Start() override;
  void Update() override;

 private:
  engine::NetworkReachability _reachability = engine::NetworkReachability::NotReachable;
  float _time = 0;
  bool _started = false;
};

}  // namespace vorn
