// The allow-list of hosts scripts may reach: entries, names against addresses, the setting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "net/ScriptHosts.h"

using emberlyn::ScriptHosts;

namespace {

// Scheme, user and path are dropped and the host is lower-cased. The scheme fills in a port that
// is not written, 80 for http and 443 for https. "::1" without brackets is all host, so its last
// colon starts no port.
TEST(ScriptHosts, EndpointsParse) {
  struct Row {
    const char* text;
    const char* host;  // nullptr: malformed
    // 0 when the text names no port; not compared for malformed rows.
    int port;
  };
  const Row rows[] = {
      {"127.0.0.1:4000", "127.0.0.1", 4000},
      {"http://Res.Example:8080/AndroidRelease/ver", "res.example", 8080},
      {"https://user@res.example/path?q", "res.example", 443},
      {"http://res.example", "res.example", 80},
      {"[::1]:9000", "::1", 9000},
      {"::1", "::1", 0},
      {" game.example ", "game.example", 0},
      {"host:0", nullptr, 0},
      {"host:70000", nullptr, 0},
      {"host:12ab", nullptr, 0},
      {"[::1", nullptr, 0},
      {"", nullptr, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto e = ScriptHosts::ParseEndpoint(row.text);
    ASSERT_EQ(e.has_value(), row.host != nullptr);
    if (!e) continue;
    EXPECT_EQ(e->host, row.host);
    EXPECT_EQ(e->port, row.port);
  }
}

TEST(ScriptHosts, GivenHostsOrTheSettingDecide) {
  ::unsetenv(ScriptHosts::kSetting);
  ScriptHosts::SetGiven({"127.0.0.1:4000", "http://localhost:8080/"});
  struct Row {
    const char* host;
    int port;
    bool allowed;
  };
  const Row rows[] = {
      {"127.0.0.1", 4000, true},  {"localhost", 4000, true},  {"127.0.0.1", 8080, true},
      {"127.0.0.1", 4001, false}, {"127.0.0.2", 4000, false}, {"no-such-host.invalid", 4000, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.host) + ":" + std::to_string(row.port));
    std::string why;
    auto address = ScriptHosts::Check(row.host, row.port, why);
    EXPECT_EQ(address.has_value(), row.allowed) << why;
    if (address) {
      EXPECT_EQ(*address, "127.0.0.1");  // the numeric address, not the name
    } else {
      // A refusal must name the setting to change, even when the name does not resolve.
      EXPECT_NE(why.find("EMBERLYN_SCRIPT_HOSTS"), std::string::npos) << why;
    }
  }
  std::string why;
  EXPECT_TRUE(ScriptHosts::CheckUrl("http://localhost:4000/", why)) << why;
  // https without a port means 443, which neither entry lists.
  EXPECT_FALSE(ScriptHosts::CheckUrl("https://127.0.0.1/", why));
  // The setting replaces what the application was given; an entry without a port allows every port.
  ::setenv(ScriptHosts::kSetting, "127.0.0.2, localhost:9", 1);
  // Allowed before the setting took over; now localhost:9 alone leads to this address.
  EXPECT_FALSE(ScriptHosts::Check("127.0.0.1", 4000, why));
  EXPECT_TRUE(ScriptHosts::Check("127.0.0.1", 9, why)) << why;
  EXPECT_TRUE(ScriptHosts::Check("127.0.0.2", 1234, why)) << why;
  ::unsetenv(ScriptHosts::kSetting);
  // The given list is static, so it is emptied for later tests. With no setting either, the
  // address is refused.
  ScriptHosts::SetGiven({});
  EXPECT_FALSE(ScriptHosts::Check("127.0.0.1", 4000, why));
}

}  // namespace
