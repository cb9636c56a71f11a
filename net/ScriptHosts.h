#pragma once
// Where downloaded scripts may send, and where the client they drive may: the entries of the
// deployment setting EMBERLYN_SCRIPT_HOSTS ("host" or "host:port", comma-separated; "[v6]:port"
// for IPv6), or, while it is unset, the game server and the content host the application was
// given. Names are resolved before they are compared, so "localhost" matches 127.0.0.1; an entry
// without a port allows every port of its host.
#include <optional>
#include <string>
#include <vector>

namespace emberlyn {

class ScriptHosts {
 public:
  static constexpr const char* kSetting = "EMBERLYN_SCRIPT_HOSTS";

  // The game server and content host of this run, as URLs ("http(s)://host[:port]/...") or
  // "host:port". Replaces the earlier ones.
  static void SetGiven(const std::vector<std::string>& endpoints);

  // The numeric address to use for host:port (what the check resolved, so a second lookup cannot
  // answer differently), or nullopt with why (a text naming the setting).
  static std::optional<std::string> Check(const std::string& host, int port, std::string& why);
  // A URL or "host:port" as above; true when its host and port are allowed.
  static bool CheckUrl(const std::string& url, std::string& why);

  // The same checks for bindings: std::invalid_argument with why when refused.
  static std::string RequireHost(const std::string& host, int port);
  static void RequireUrl(const std::string& url);

  struct Endpoint {
    std::string host;
    int port = 0;  // 0: any
  };
  // "http(s)://host[:port]/...", "host:port", "[v6]:port", "host" (port 0); nullopt when malformed.
  static std::optional<Endpoint> ParseEndpoint(const std::string& text);
};

}  // namespace emberlyn
