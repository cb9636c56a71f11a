/*
 * Each test starts on a reset engine with the layer installed and a temporary data folder, and
 * ends with a check that no layer reference is left. Recording is opt-in: after Listen, handlers
 * append to `answers`, and a test runs Frames to let messages arrive.
 */
#pragma once
// Fresh engine, framework and simulated Android layer for each test; the scripts' SDK handler
// records what reaches it, with the frame it arrived in.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/AppBehaviour.h"
#include "app/AppMgr.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/phone/AndroidLayer.h"
#include "engine/phone/Java.h"
#include "platform/SDKWrapper.h"
#include "tests/support/temp_dir.h"

namespace platformtest {

struct Answer {
  std::string method, text;
  int frame = 0;
  bool mainThread = false;
  // Compares method and text only; tests check frame and thread separately.
  bool operator==(const Answer& o) const { return method == o.method && text == o.text; }
};
// Lets a failed comparison print the answers readably.
inline std::ostream& operator<<(std::ostream& os, const Answer& a) { return os << a.method << "(" << a.text << ")"; }

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::phone::AndroidLayer::Install();
    engine::Engine::Reset();
    engine::Application::SetDataFolder(dir.str());
    // SetUp runs on the thread that runs the test body, so handlers can compare against this id.
    mainThread = std::this_thread::get_id();
  }
  void TearDown() override {
    // The wait comes first, so that layer work still running cannot hold a reference or touch the
    // engine during the reset and the count.
    engine::phone::JavaBridge::WaitLayerIdle();
    engine::Engine::Reset();
    EXPECT_EQ(engine::phone::JavaBridge::liveHandles(), 0) << "a layer reference outlived the test";
  }

  // Installs the recording handlers (SDK messages and clipboard).
  void Listen() {
    emberlyn::SDK::SdkUtils::SetSdkCallbackHandler([this](std::string m, std::string t) {
      answers.push_back({m, t, engine::Time::frameCount(), std::this_thread::get_id() == mainThread});
    });
    emberlyn::SDK::SdkUtils::SetPasteboardHandler([this](std::string t) {
      answers.push_back({"<paste>", t, engine::Time::frameCount(), std::this_thread::get_id() == mainThread});
    });
  }
  void Frames(int n = 1) { engine::Engine::Get().RunFrames(n); }
  emberlyn::SDK::SDKWrapper& sdk() { return *emberlyn::SDK::SdkUtils::getWrapper(); }
  // Calls of one layer method recorded so far.
  static int CallsOf(const std::string& member) {
    // Matches by name alone, so methods with the same name on different classes count together.
    int n = 0;
    for (auto& c : engine::phone::JavaBridge::calls()) n += c.member == member;
    return n;
  }
  static engine::phone::AndroidDevice& device() { return engine::phone::AndroidLayer::device(); }
  static engine::phone::AndroidScript& script() { return engine::phone::AndroidLayer::script(); }

  emberlyn::testing::TempDir dir;
  engine::LogCapture log;
  std::vector<Answer> answers;
  std::thread::id mainThread;
};

}  // namespace platformtest
