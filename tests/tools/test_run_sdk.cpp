// `emberlyn run` with the simulated Android layer: the demo logs in through the SDK, reads the
// channel and device data and sends its analytics event before the game-server login.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "tests/support/temp_dir.h"
#include "tests/tools/test_run_support.h"
#include "tools/ContentHost.h"
#include "tools/Packer.h"

namespace fs = std::filesystem;

namespace {

int FrameOf(const std::string& line) {
  static const std::regex re(R"(^\[f(\d+) )");
  std::smatch m;
  return std::regex_search(line, m, re) ? std::stoi(m[1]) : -1;
}

TEST(RunSdk, DemoLogsInThroughTheSdkBeforeTheGameServer) {
  emberlyn::testing::TempDir dir;
  auto r = emberlyn::testing::RunPackedDemo(dir.str());
  ASSERT_EQ(r.exitCode, 0) << r.Text();

  const char* order[] = {
      "lua: sdk: channel 1 (official), app 10001 version 100",
      "lua: sdk: device Emberlyn Phone 3, system 13, Android 13 (API 33)",
      "android DeviceId:****9d21",
      "lua: sdk: logging in",
      "lua: sdk: login ok, user emberlyn01",
      "lua: analytics: event sdk_login sent",
      "lua: 正在登录游戏服务器 127.0.0.1:",
      "gameserver: tcp action=1001",
      "lua: 登录成功，角色：勇者",
  };
  int at = 0;
  for (const char* t : order) {
    int i = r.Find(t, at);
    ASSERT_GE(i, 0) << "missing after line " << at << ": " << t << "\n" << r.Text();
    at = i + 1;
  }
  // The SDK answers on the frame after the call.
  EXPECT_EQ(FrameOf(r.lines[r.Find("lua: sdk: login ok")]), FrameOf(r.lines[r.Find("lua: sdk: logging in")]) + 1);
  // Neither the device id nor the login token appears in the log.
  EXPECT_EQ(r.Find("ffffffff-c8a1-40b2-0000-00005e3b9d21"), -1);
  EXPECT_EQ(r.Find("7f3a9c2d11e0"), -1);
}

}  // namespace
