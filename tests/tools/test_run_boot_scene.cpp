// The boot scene: both objects are created in one batch, so every creation hook has run before the
// first start hook, and the start hook of the application object hands over to the updater.
#include <gtest/gtest.h>

#include "app/AppBehaviour.h"
#include "app/AppMgr.h"
#include "engine/core/Engine.h"
#include "tests/support/temp_dir.h"
#include "tools/BootScene.h"
#include "resources/Assets.h"
#include "update/Downloader.h"
#include "update/NetworkMonitor.h"
#include "update/UpdateBoot.h"
#include "update/Updater.h"

using namespace emberlyn;

namespace {
class BootSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    engine::Application::SetDataFolder(dir.str());
  }
  void TearDown() override { engine::Engine::Reset(); }
  emberlyn::testing::TempDir dir;
};
}  // namespace

TEST_F(BootSceneTest, CreationHooksRunBeforeAnyStartAndStartHandsOverToTheUpdater) {
  tools::BootScene::InstallHooks();
  ASSERT_TRUE(AppMgr::hooks().onStart && AppMgr::hooks().initializeAssets && AppMgr::hooks().createScriptMgr);
  tools::BootSceneSettings settings;
  settings.baseURL = "http://127.0.0.1:1/";
  tools::BootSceneObjects objects = tools::BootScene::Load(settings);

  // Created: both single instances are there, nothing has started.
  ASSERT_TRUE(objects.app && objects.updater);
  EXPECT_EQ(AppBehaviour::Instance(), objects.app.get());
  EXPECT_EQ(vorn::Updater::Instance(), objects.updater.get());
  EXPECT_FALSE(AppMgr::started());
  EXPECT_EQ(objects.updater->baseURL, "http://127.0.0.1:1/");
  auto all = engine::Engine::Get().allObjects();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], objects.app->gameObject());  // the application object first
  EXPECT_EQ(engine::Camera::main(), objects.camera.get());
  EXPECT_NE(objects.updater->gameObject()->GetComponent<vorn::Downloader>(), nullptr);
  EXPECT_NE(objects.updater->gameObject()->GetComponent<vorn::NetworkMonitor>(), nullptr);

  engine::Engine::Get().Frame();
  EXPECT_TRUE(AppMgr::started());
  EXPECT_TRUE(vorn::Assets::runtimeMode);
  ASSERT_NE(vorn::UpdateBoot::view(), nullptr);
  EXPECT_EQ(objects.updater->listener, vorn::UpdateBoot::view());
  EXPECT_NE(objects.updater->step(), vorn::Updater::Step::Wait);  // Init started the update
}
