#pragma once
#include <string>

namespace emberlyn {

// The device's address and reachability.
class NetUtils {
 public:
  // The last address of the device's interfaces, or "".
  static std::string GetCurIp();
  // 0 not reachable, 1 mobile data, 2 local network.
  static int GetCurNetReachability();
};

}  // namespace emberlyn
