#pragma once
// A fresh engine with the application object (its action queue hands SDK results to the main
// thread), the simulated Android layer and the local object store, all in a private folder.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/AppBehaviour.h"
#include "engine/app/Application.h"
#include "engine/cloud/ObjectStore.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/phone/AndroidLayer.h"
#include "tests/support/temp_dir.h"

namespace platformtest {

class PlatformTest : public ::testing::Test {
 public:
  bool OnMain() const { return std::this_thread::get_id() == mainThread; }

 protected:
  void SetUp() override {
    engine::Engine::Reset();
    engine::Application::SetDataFolder(dir.str());
    engine::phone::AndroidLayer::Install();
    engine::cloud::ObjectStore::Install();
    engine::GameObject::Create("App")->AddComponent<emberlyn::AppBehaviour>();
    engine::Engine::Get().Frame();
    mainThread = std::this_thread::get_id();
  }
  void TearDown() override { engine::Engine::Reset(); }

  // Frames until pred holds (results of the SDK threads arrive in frames); false after ms.
  static bool RunUntil(const std::function<bool()>& pred, int ms = 8000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      engine::Engine::Get().Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // A few more frames, for results that must not come.
  static void Settle(int frames = 5) {
    for (int i = 0; i < frames; ++i) {
      engine::Engine::Get().Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  emberlyn::testing::TempDir dir;
  std::thread::id mainThread;
};

}  // namespace platformtest
