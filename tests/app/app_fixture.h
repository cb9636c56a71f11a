#pragma once
#include <gtest/gtest.h>

#include "app/AppBehaviour.h"
#include "app/AppConst.h"
#include "app/AppMgr.h"
#include "app/IdUtils.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "tests/support/temp_dir.h"

namespace apptest {

// Fresh engine and framework state, folders in a private temp folder.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    engine::Application::SetDataFolder(dir.str());
  }
  void TearDown() override { engine::Engine::Reset(); }
  // The boot scene's application object; its start hook runs in the first frame.
  emberlyn::AppBehaviour* CreateApp(const char* name = "App") {
    return engine::GameObject::Create(name)->AddComponent<emberlyn::AppBehaviour>();
  }
  engine::Engine& eng() { return engine::Engine::Get(); }
  emberlyn::testing::TempDir dir;
};

}  // namespace apptest
