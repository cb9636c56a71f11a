#pragma once
#include <cstdint>
#include <string>

namespace emberlyn {

// Picks the address family of the game connection. This platform resolves no IPv6 address
// itself, so the answer is always IPv4.
class IpV6Utils {
 public:
  static constexpr int32_t kInterNetwork = 2;     // IPv4
  static constexpr int32_t kInterNetworkV6 = 23;  // IPv6

  static std::string GetIPv6(const std::string& mHost, const std::string& mPort);
  static void GetIPType(const std::string& serverIp, const std::string& serverPorts, std::string& newServerIp,
                        int32_t& mIPType);
};

}  // namespace emberlyn
