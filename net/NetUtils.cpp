/*
 * Asks the engine for the device's network addresses and reachability and returns them as plain
 * C++ types.
 */
#include "engine/app/Application.h"
#include "net/NetUtils.h"

namespace emberlyn {

std::string NetUtils::GetCurIp() {
  const auto& addrs = engine::SystemInfo::networkAddresses;
  return addrs.empty() ? std::string() : addrs.back();
}

int NetUtils::GetCurNetReachability() { return static_cast<int>(engine::Application::internetReachability()); }

}  // namespace emberlyn
