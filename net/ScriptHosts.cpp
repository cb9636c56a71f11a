/*
 * Decides whether a script may reach a host and port by comparing numeric addresses rather than
 * names. Both the requested host and each allowed entry go through the same resolver, and one
 * shared address on a permitted port is enough to pass. The allowed list is rebuilt on every
 * check, from the environment setting or else from the endpoints handed to SetGiven. The Require
 * functions wrap the Check ones and turn a refusal text into an exception.
 */
#include "net/ScriptHosts.h"

#include <asio.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace emberlyn {
namespace {

// Guards g_given, which SetGiven replaces while a check may be copying it.
std::mutex g_mutex;
std::vector<ScriptHosts::Endpoint> g_given;

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// The five-character cap keeps atoi within int range. Zero is refused because Endpoint uses port 0
// for "any": "8080" gives 8080, while "0", "70000" and "+80" give nullopt.
std::optional<int> Port(const std::string& s) {
  if (s.empty() || s.size() > 5 || !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); }))
    return std::nullopt;
  int p = std::atoi(s.c_str());
  if (p < 1 || p > 65535) return std::nullopt;
  return p;
}

// A non-empty setting replaces the given endpoints entirely. Malformed entries are skipped, so a
// setting holding nothing else allows no host.
std::vector<ScriptHosts::Endpoint> Allowed() {
  std::vector<ScriptHosts::Endpoint> out;
  const char* env = std::getenv(ScriptHosts::kSetting);
  if (env && *env) {
    std::string all = env;
    size_t from = 0;
    // With a trailing comma, from equals the size; substr then yields an empty item, which
    // ParseEndpoint rejects.
    while (from <= all.size()) {
      size_t comma = all.find(',', from);
      std::string item = Trim(all.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
      if (auto e = ScriptHosts::ParseEndpoint(item)) out.push_back(*e);
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    return out;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_given;
}

// Numeric addresses of a host (itself when it is one); empty when it cannot be resolved.
std::vector<asio::ip::address> Resolve(const std::string& host) {
  std::error_code ec;
  asio::ip::address a = asio::ip::make_address(host, ec);
  if (!ec) return {a};
  asio::io_context io;
  asio::ip::tcp::resolver resolver(io);
  // Blocks the calling thread until the lookup ends; the empty service leaves the port out of the
  // results.
  auto results = resolver.resolve(host, "", ec);
  std::vector<asio::ip::address> out;
  if (ec) return out;
  for (const auto& r : results) out.push_back(r.endpoint().address());
  return out;
}

// IPv4-mapped IPv6 addresses compare as the IPv4 address they carry.
asio::ip::address Plain(const asio::ip::address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  return a;
}

}  // namespace

std::optional<ScriptHosts::Endpoint> ScriptHosts::ParseEndpoint(const std::string& input) {
  std::string text = Trim(input);
  int defaultPort = 0;
  std::string lower = Lower(text);
  bool url = false;
  if (lower.rfind("http://", 0) == 0) {
    text = text.substr(7), defaultPort = 80, url = true;
  } else if (lower.rfind("https://", 0) == 0) {
    text = text.substr(8), defaultPort = 443, url = true;
  }
  if (url) {
    size_t end = text.find_first_of("/?#");
    if (end != std::string::npos) text = text.substr(0, end);
    if (size_t at = text.rfind('@'); at != std::string::npos) text = text.substr(at + 1);
  }
  Endpoint e;
  e.port = defaultPort;
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find(']');
    if (close == std::string::npos) return std::nullopt;
    e.host = text.substr(1, close - 1);
    std::string rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return std::nullopt;
      auto p = Port(rest.substr(1));
      if (!p) return std::nullopt;
      e.port = *p;
    }
  } else {
    size_t colon = text.find(':');
    // Two or more colons without brackets leave no way to tell a port apart, so "::1" keeps the
    // default port.
    if (colon != std::string::npos && text.find(':', colon + 1) != std::string::npos) {
      e.host = text;  // a bare IPv6 address
    } else if (colon != std::string::npos) {
      e.host = text.substr(0, colon);
      auto p = Port(text.substr(colon + 1));
      if (!p) return std::nullopt;
      e.port = *p;
    } else {
      e.host = text;
    }
  }
  if (e.host.empty()) return std::nullopt;
  e.host = Lower(e.host);
  return e;
}

void ScriptHosts::SetGiven(const std::vector<std::string>& endpoints) {
  std::vector<Endpoint> given;
  for (const std::string& s : endpoints) {
    if (auto e = ParseEndpoint(s)) given.push_back(*e);
  }
  // Parsing is finished by now, so the lock covers only the swap of the list.
  std::lock_guard<std::mutex> lock(g_mutex);
  g_given = std::move(given);
}

// Fills why only on refusal; on success it keeps its earlier content.
std::optional<std::string> ScriptHosts::Check(const std::string& hostIn, int port, std::string& why) {
  const std::string host = Lower(Trim(hostIn));
  const std::string target = host + ":" + std::to_string(port);
  std::vector<asio::ip::address> addresses = Resolve(host);
  if (addresses.empty()) {
    why = target + " is refused: the name does not resolve (scripts reach only the hosts in " + kSetting + ")";
    return std::nullopt;
  }
  for (const Endpoint& e : Allowed()) {
    // Comparing ports first spares a lookup for entries that cannot match.
    if (e.port != 0 && e.port != port) continue;
    std::vector<asio::ip::address> allowed = Resolve(e.host);
    for (const auto& a : addresses) {
      for (const auto& b : allowed) {
        if (Plain(a) == Plain(b)) return Plain(a).to_string();
      }
    }
  }
  why = target + " is refused: not an allowed host (scripts reach only the hosts in " + kSetting +
        "; by default the game server and the content host)";
  return std::nullopt;
}

bool ScriptHosts::CheckUrl(const std::string& url, std::string& why) {
  std::optional<Endpoint> e = ParseEndpoint(url);
  if (!e || e->port == 0) {
    why = url + " is refused: no host and port (scripts reach only the hosts in " + std::string(kSetting) + ")";
    return false;
  }
  return Check(e->host, e->port, why).has_value();
}

std::string ScriptHosts::RequireHost(const std::string& host, int port) {
  std::string why;
  std::optional<std::string> address = Check(host, port, why);
  if (!address) throw std::invalid_argument(why);
  return *address;
}

void ScriptHosts::RequireUrl(const std::string& url) {
  std::string why;
  if (!CheckUrl(url, why)) throw std::invalid_argument(why);
}

}  // namespace emberlyn
