/*
 * Callback interface through which a changed network reachability value is passed on.
 */
#pragma once
#include "engine/app/Application.h"

namespace vorn {

class INetworkMonitorListener {
 public:
  virtual ~INetworkMonitorListener() = default;
  virtual void OnReachablityChanged(engine::NetworkReachability reachability) = 0;
};

}  // namespace vorn
