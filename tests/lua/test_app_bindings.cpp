// What the scripts see of the application core.
#include <gtest/gtest.h>

#include "app/AppBehaviour.h"
#include "app/AppBindings.h"
#include "app/AppConst.h"
#include "app/AppMgr.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "bindings/Bindings.h"
#include "lua/LuaBindings.h"
#include "lua/LuaMgr.h"
#include "lua/ScriptLoader.h"
#include "binder/Binder.h"
#include "tests/support/temp_dir.h"

namespace {

class AppBindings : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    engine::Application::SetDataFolder(dir.str());
    state.SetErrorSink([this](const std::string& e) { errors.push_back(e); });
    emberlyn::lua::Binder b(state.L());
    emberlyn::RegisterEngineTypeBindings(b);
    emberlyn::RegisterAppBindings(b);
  }
  void TearDown() override {
    state.Close();
    engine::Engine::Reset();
  }
  bool Run(const std::string& code) { return state.DoString(code, "=app_test"); }
  std::string Last() const { return errors.empty() ? "" : errors.back(); }

  emberlyn::testing::TempDir dir;
  emberlyn::lua::State state;
  std::vector<std::string> errors;
  engine::LogCapture log;
};

TEST_F(AppBindings, AppConstReadsAndWritesAsDeclared) {
  // Writes come in three kinds: DebugMode accepts the assignment and still reads false,
  // LuaByteMode and UpdateMode keep the new value, and the names in the loop further down raise an
  // error. Changing AssetBundlePath leaves DataPath as it was.
  ASSERT_TRUE(Run(R"(
    assert(AppConst.AppName == "Emberlyn" and AppConst.EventMaxTime == 20 and AppConst.IsSdkPackage == true)
    assert(AppConst.LuaBytesDir == "LuaBytes/")
    assert(AppConst.DataPath:sub(-1) == "/" and AppConst.DataPath:find("emberlyn", 1, true))
    AppConst.DebugMode = true
    assert(AppConst.DebugMode == false)
    local data = AppConst.DataPath
    AppConst.AssetBundlePath = "elsewhere/"
    assert(AppConst.AssetBundlePath == "elsewhere/" and AppConst.DataPath == data)
    assert(AppConst.LuaByteMode == false)
    AppConst.LuaByteMode = true
    assert(AppConst.LuaByteMode == true)
    AppConst.UpdateMode = true
  )")) << Last();
  EXPECT_TRUE(emberlyn::AppConst::UpdateMode);
  // A static that outlives the fixture, so it is put back for later tests.
  emberlyn::AppConst::UpdateMode = false;
  EXPECT_EQ("elsewhere/", emberlyn::AppConst::AssetBundlePath());
  for (const char* code : {"AppConst.AppName = 'x'", "AppConst.DataPath = 'x'", "AppConst.NoHotFix = true"}) {
    EXPECT_FALSE(Run(code)) << code;
  }
}

TEST_F(AppBindings, UtilitiesForScripts) {
  // ParseDictionary trims the spaces in "b: 2 ", skips the empty piece between the two bars and
  // keeps c with an empty string. Truncate cuts toward zero: -1.239 gives -1.23, where rounding
  // down would give -1.24. RangeInt leaves out its upper bound, so 3 is the one possible result
  // for (3, 4).
  ASSERT_TRUE(Run(R"(
    LogUtils.Log("{0} of {1}", 3, "x")
    LogUtils.LogWarning("warn {0}", true)
    LogUtils.LogInColor("red {0}", Color.New(1, 0, 0, 1), 5)
    local d = StringUtils.ParseDictionary("a:1|b: 2 ||c:")
    assert(d.a == "1" and d.b == "2" and d.c == "")
    assert(StringUtils.IsChinese(nil) == false and StringUtils.ContainChineseMark("好，") == true)
    local ok, mature = IdUtils.CheckIDCard("11010519491231002X")
    assert(ok == true and mature == true)
    assert(#IdUtils.GetNewGuid() == 32)
    assert(MathUtils.Truncate(-1.239, 2) == -1.23)
    assert(math.abs(DateUtils.ClientNow() / 1000 - DateUtils.GetNowSeconds()) <= 1)
    assert(EngineObjExtention.IsNull(nil) == true)
    local r = RandomHelper.RangeInt(3, 4)
    assert(r == 3)
  )")) << Last();
  EXPECT_TRUE(log.Contains(engine::LogType::Log, "3 of x"));
  // Booleans are formatted with a capital letter, and the colour (1, 0, 0, 1) below turns into
  // ff0000ff, alpha included.
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "warn True"));
  EXPECT_TRUE(log.Contains("<color=#ff0000ff>red 5</color>"));
  EXPECT_FALSE(Run("StringUtils.ParseDictionary('nocolon')"));
  // Reading an unknown global gives nil in Lua, so this checks that the three names are not bound
  // at all.
  EXPECT_TRUE(Run("assert(GameSetting == nil and StringBuilderCache == nil and ListUtils == nil)"));
}

TEST_F(AppBindings, ApplicationObjectForScripts) {
  auto* app = engine::GameObject::Create("App")->AddComponent<emberlyn::AppBehaviour>();
  engine::Engine::Get().Frame();  // its start hook runs
  size_t base = app->updateActionCount();
  emberlyn::lua::RegisterRoutines(
      state.L(), emberlyn::lua::ComponentRoutineHost([] { return emberlyn::AppBehaviour::Instance(); }));
  ASSERT_TRUE(Run(R"(
    assert(AppBehaviour.Instance ~= nil and EngineObjExtention.IsNull(AppBehaviour.Instance) == false)
    assert(AppBehaviour.QueueAction == nil)
    f = function() n = (n or 0) + 1 end
    AppBehaviour.BindUpdateAction(f); AppBehaviour.BindUpdateAction(f)
    AppBehaviour.AddAppPauseListener(function(p) paused = p end)
    AppBehaviour.StartRoutineGlobal(function() Routine.WaitFrame(); stepped = true end)
  )")) << Last();
  size_t bound = app->updateActionCount();
  EXPECT_EQ(base + 2, bound);
  engine::Engine::Get().RunFrames(2);
  EXPECT_EQ(4, state.GetGlobal<int>("n"));
  EXPECT_TRUE(state.GetGlobal<bool>("stepped"));
  engine::Engine::Get().SendApplicationPause(true);
  EXPECT_TRUE(state.GetGlobal<bool>("paused"));
  ASSERT_TRUE(Run("AppBehaviour.UnbindUpdateAction(f)")) << Last();
  EXPECT_EQ(bound - 1, app->updateActionCount());
  state.Close();  // takes the remaining update action and the pause listener out
  EXPECT_EQ(bound - 2, app->updateActionCount());
  engine::Engine::Get().SendApplicationPause(false);
  engine::Object::DestroyImmediate(app->gameObject());
}

TEST_F(AppBindings, SceneObjectsReadAsDestroyedOnceDestroyed) {
  ASSERT_TRUE(Run(R"(
    go = GameObject.Create("Probe")
    assert(go.name == "Probe" and go.activeSelf and GameObject.Find("Probe") == go)
    go:SetActive(false)
    assert(not go.activeSelf)
    GameObject.Destroy(go)
  )")) << Last();
  // Destroy waits for the frame. The script's go is still a userdata and not nil, so IsNull is
  // what tells that it is gone; tostring still works, while a method call raises an error.
  engine::Engine::Get().Frame();
  ASSERT_TRUE(Run("assert(EngineObjExtention.IsNull(go)); assert(tostring(go) == 'GameObject: destroyed')")) << Last();
  EXPECT_FALSE(Run("go:SetActive(true)"));
  EXPECT_NE(Last().find("GameObject has been destroyed"), std::string::npos) << Last();
}

// A script that stops the script engine from inside one of its calls gets it stopped after
// the call returns, not under its feet.
TEST(AppBindingsHost, ScriptInitiatedStopRunsAfterTheCall) {
  for (const char* stop :
       {"AppMgr.ScriptManager:StopScriptEngine()", "AppMgr.ScriptManager:Destroy()", "AppMgr.Dispose()"}) {
    engine::Engine::Reset();
    emberlyn::InstallScriptHost();
    engine::GameObject::Create("App")->AddComponent<emberlyn::AppBehaviour>();
    engine::Engine::Get().Frame();
    emberlyn::AppMgr::StartScript();
    auto* mgr = dynamic_cast<emberlyn::lua::LuaMgr*>(emberlyn::AppMgr::ScriptManager());
    ASSERT_NE(nullptr, mgr);
    ASSERT_NE(nullptr, mgr->luaState());
    ASSERT_TRUE(mgr->luaState()->state().DoString(std::string(stop) + "\nafter = true")) << stop;
    EXPECT_NE(nullptr, mgr->luaState()) << stop;
    engine::Engine::Get().Frame();
    // Dispose also drops the manager itself.
    mgr = dynamic_cast<emberlyn::lua::LuaMgr*>(emberlyn::AppMgr::ScriptManager());
    EXPECT_TRUE(mgr == nullptr || mgr->luaState() == nullptr) << stop;
  }
  engine::Engine::Reset();
}

// AppMgr.Start does not touch the interpreter, so a script's call runs it at once.
TEST_F(AppBindings, ScriptStartOfTheAppRunsAtOnce) {
  int started = 0;
  emberlyn::AppMgr::hooks().onStart = [&] { ++started; };
  // No frame is stepped between the call and the check, so the hook has to run inside the call.
  ASSERT_TRUE(Run("AppMgr.Start(); started = true")) << Last();
  EXPECT_EQ(1, started);
}

}  // namespace
