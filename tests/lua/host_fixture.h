#pragma once
// A Lua host over fixture bundles made by the packer.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/AppBehaviour.h"
#include "app/AppConst.h"
#include "app/AppMgr.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "bindings/Bindings.h"
#include "lua/LuaMgr.h"
#include "lua/ScriptLoader.h"
#include "tests/support/temp_dir.h"
#include "tools/Packer.h"
#include "resources/Assets.h"

namespace emberlyn::testing {

namespace fs = std::filesystem;
using emberlyn::lua::LuaMgr;
using emberlyn::lua::ScriptLoader;

class LuaHost : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    engine::Application::SetDataFolder(dir.str());
    emberlyn::RegisterAllBindings();
    app = engine::GameObject::Create("App")->AddComponent<emberlyn::AppBehaviour>();
  }
  void TearDown() override {
    mgr.reset();
    engine::Engine::Reset();
  }

  // Packs SRC/Lua/<path> = code for each script and loads the manifest.
  void Pack(const std::vector<std::pair<std::string, std::string>>& scripts) {
    fs::path src = dir / "src";
    for (const auto& [path, code] : scripts) WriteFile(src / "Lua" / path, code);
    WriteFile(src / "Assets/Data/readme.txt", "x");
    emberlyn::tools::PackOptions options;
    options.checkLua = false;  // broken scripts are packed on purpose: the host must report them
    auto r = emberlyn::tools::PackContent(src.string(), (dir / "out").string(), 1, options);
    // A failed ASSERT leaves Pack but not the calling test, which goes on with whatever was set up
    // so far.
    ASSERT_TRUE(r.ok) << r.error;
    vorn::Assets::basePath = r.platformDir + "/";
    fs::create_directories(dir / "update");
    vorn::Assets::updatePath = (dir / "update").string() + "/";
    auto m = vorn::Assets::Initialize();
    // Loading advances with the frames; the limit of 20 makes a manifest that does not finish fail
    // the test instead of hanging it.
    for (int i = 0; i < 20 && !m->isDone(); ++i) eng().Frame();
    ASSERT_TRUE(m->isDone());
    ASSERT_EQ("", m->error());
  }

  void Start() {
    mgr = std::make_unique<LuaMgr>();
    mgr->StartScriptEngine();
  }
  bool Run(const std::string& code) { return mgr->luaState()->state().DoString(code, "=test"); }
  template <class T>
  T Global(const std::string& name) {
    return mgr->luaState()->state().GetGlobal<T>(name);
  }
  engine::Engine& eng() { return engine::Engine::Get(); }

  TempDir dir;
  emberlyn::AppBehaviour* app = nullptr;
  std::unique_ptr<LuaMgr> mgr;
  engine::LogCapture log;
};

}  // namespace emberlyn::testing
