/*
 * Chooses the address and family for a connection by splitting a tagged text of the form
 * host&&family. GetIPv6 tags each host as ipv4, so GetIPType keeps the given address.
 */
#include "net/IpV6Utils.h"

#include <exception>
#include <vector>

#include "engine/core/Log.h"

namespace emberlyn {

std::string IpV6Utils::GetIPv6(const std::string& mHost, const std::string& mPort) { return mHost + "&&ipv4"; }

void IpV6Utils::GetIPType(const std::string& serverIp, const std::string& serverPorts, std::string& newServerIp,
                          int32_t& mIPType) {
  // Set first, so an exception below still leaves a usable IPv4 answer.
  mIPType = kInterNetwork;
  newServerIp = serverIp;
  try {
    std::string s = GetIPv6(serverIp, serverPorts);
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (true) {
      auto at = s.find("&&", from);
      if (at == std::string::npos) {
        parts.push_back(s.substr(from));
        break;
      }
      parts.push_back(s.substr(from, at - from));
      from = at + 2;
    }
    if (parts.size() >= 2 && parts[1] == "ipv6") {
      newServerIp = parts[0];
      mIPType = kInterNetworkV6;
    }
  } catch (const std::exception& e) {
    engine::Debug::LogError(std::string("GetIPv6 error:") + e.what());
  }
}

}  // namespace emberlyn
