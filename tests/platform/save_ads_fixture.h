#pragma once
// The platform fixture plus what the save store and the ads need: the application object (its
// action queue hands SDK results to the main thread) and the local object store behind the phone
// layer's transfers.
#include <chrono>
#include <functional>
#include <thread>

#include "app/AppBehaviour.h"
#include "engine/cloud/ObjectStore.h"
#include "tests/platform/platform_fixture.h"
#include "tests/support/frame_pump.h"

namespace platformtest {

class SaveAdsTest : public PlatformTest {
 public:
  bool OnMain() const { return std::this_thread::get_id() == mainThread; }

 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    engine::cloud::ObjectStore::Install();
    engine::GameObject::Create("App")->AddComponent<emberlyn::AppBehaviour>();
    engine::Engine::Get().Frame();
  }

  // Frames until pred holds (results of the SDK threads arrive in frames); false after ms.
  static bool RunUntil(const std::function<bool()>& pred, int ms = 8000) {
    return emberlyn::testing::RunUntil(pred, ms);
  }
  // A few more frames, for results that must not come.
  static void Settle(int frames = 5) {
    for (int i = 0; i < frames; ++i) {
      engine::Engine::Get().Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
};

}  // namespace platformtest
