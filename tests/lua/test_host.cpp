// The Lua host over fixture bundles made by the packer.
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
#include "tests/lua/host_fixture.h"

namespace {

namespace fs = std::filesystem;
using emberlyn::lua::LuaMgr;
using emberlyn::lua::ScriptLoader;
using emberlyn::testing::LuaHost;
using emberlyn::testing::TempDir;
using emberlyn::testing::WriteFile;

// Start does not run Main itself. Until the next frame the outcome is Pending and there is no
// looper; that frame runs Main and creates the looper, whose callbacks then tick in the three
// frames that follow.
TEST_F(LuaHost, MainRunsOnceAFrameAfterStartAndTheLooperTicks) {
  Pack({{"Main.lua",
         "calls = 0\nfunction Main() calls = calls + 1\n"
         "  Looper.AddUpdate(function(dt) ticks = (ticks or 0) + 1; lastDt = dt end)\n"
         "  Looper.AddLateUpdate(function() late = (late or 0) + 1 end)\nend"}});
  eng().Frame();  // the application object starts
  Start();
  EXPECT_EQ(nullptr, mgr->looper());
  EXPECT_TRUE(ScriptLoader::Instance().bundleMode());
  EXPECT_TRUE(ScriptLoader::Instance().HasBundle("lua"));
  EXPECT_EQ(LuaMgr::MainOutcome::Pending, mgr->mainOutcome());
  eng().Frame();
  ASSERT_NE(nullptr, mgr->looper());
  EXPECT_EQ(LuaMgr::MainOutcome::Returned, mgr->mainOutcome());
  EXPECT_EQ(1, Global<int>("calls"));
  EXPECT_TRUE(engine::GameObject::Find("LuaLooper"));
  eng().RunFrames(3);
  EXPECT_EQ(1, Global<int>("calls"));
  EXPECT_GE(Global<int>("ticks"), 3);
  EXPECT_GE(Global<int>("late"), 3);
  EXPECT_GT(Global<double>("lastDt"), 0.0);
}

TEST_F(LuaHost, StartingAgainRestartsCleanly) {
  // Both counters are Lua globals, so they begin again at nil with a new state. Loading Main.lua a
  // second time into the same state would make loads 2.
  Pack({{"Main.lua",
         "loads = (loads or 0) + 1\n"
         "function Main() Looper.AddUpdate(function() ticks = (ticks or 0) + 1 end) end"}});
  eng().Frame();
  struct Case {
    const char* what;
    std::function<void()> start;
  };
  // The cases build on one another and must keep this order: only the first calls Start, and the
  // later two go on with the manager it left running.
  const Case cases[] = {
      {"twice in one frame",
       [&] {
         Start();
         mgr->StartScriptEngine();
       }},
      {"again while running", [&] { mgr->StartScriptEngine(); }},
      {"after a stop",
       [&] {
         mgr->StopScriptEngine();
         mgr->StartScriptEngine();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.start();
    eng().RunFrames(4);
    ASSERT_TRUE(mgr->luaState()->started());
    EXPECT_EQ(1, Global<int>("loads"));  // Main.lua ran once, on the current state
    EXPECT_GE(Global<int>("ticks"), 2);  // and the looper ticks that state
  }
}

// A file that loads but defines no Main is reported without holding up the rest, unlike a Main
// that fails, after which no looper is made.
TEST_F(LuaHost, MissingMainIsLoggedAndTheLooperStillStarts) {
  Pack({{"Main.lua", "x = 1"}});
  Start();
  eng().Frame();
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "Lua function Main not exists"));
  EXPECT_NE(nullptr, mgr->looper());
  EXPECT_EQ(LuaMgr::MainOutcome::NoMainFunction, mgr->mainOutcome());
}

TEST_F(LuaHost, ScriptErrorsAreLoggedWithTracebackAndStopTheFinishStep) {
  struct Case {
    const char* main;
    const char* expected;
    LuaMgr::MainOutcome outcome;
  };
  const Case cases[] = {
      {"local t = nil\nfunction Main() return t.x end", "attempt to index", LuaMgr::MainOutcome::MainFailed},
      {"error('broken at load')", "broken at load", LuaMgr::MainOutcome::MainFileFailed},
      {"function Main( syntax", "Main.lua", LuaMgr::MainOutcome::MainFileFailed},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh host. The test framework calls SetUp and TearDown around the whole
    // test as well, so both run twice in a row here and have to stand that.
    SetUp();
    log.Clear();
    Pack({{"Main.lua", c.main}});
    Start();
    eng().Frame();
    EXPECT_TRUE(log.Contains(engine::LogType::Error, c.expected)) << c.main;
    // A syntax error is found while compiling, before any script code runs, so that case has no
    // stack to trace. It is recognised by the word in its source.
    if (std::string(c.main).find("syntax") == std::string::npos) {
      EXPECT_TRUE(log.Contains(engine::LogType::Error, "stack traceback")) << c.main;
    }
    EXPECT_EQ(nullptr, mgr->looper()) << c.main;
    EXPECT_EQ(c.outcome, mgr->mainOutcome()) << c.main;
    // The host keeps going: the state still answers.
    EXPECT_TRUE(Run("y = 2"));
    TearDown();
    // Removes the sources and packed output so that the next case packs nothing but its own
    // Main.lua.
    fs::remove_all(dir / "src");
    fs::remove_all(dir / "out");
  }
}

// Nothing is packed, so the start itself ends with NoManifest, before any frame. The frames
// afterwards show that no later step picks the scripts up.
TEST_F(LuaHost, WithoutManifestTheScriptsNeverStart) {
  Start();
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "没有资源信息"));
  EXPECT_EQ(LuaMgr::MainOutcome::NoManifest, mgr->mainOutcome());
  eng().RunFrames(3);
  EXPECT_EQ(nullptr, mgr->looper());
  EXPECT_EQ(0u, ScriptLoader::Instance().bundleCount());
}

TEST_F(LuaHost, EmptyLuaBundleTableLeavesMainUnfound) {
  Pack({});
  // Here a manifest exists but lists no Lua bundles. The start therefore goes on, and the failure
  // comes a frame later, when Main.lua is looked for.
  ASSERT_TRUE(vorn::Assets::GetManifest()->luaBundles.empty());
  Start();
  eng().Frame();
  EXPECT_EQ(0u, ScriptLoader::Instance().bundleCount());
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "cannot open Main.lua"));
  EXPECT_EQ(nullptr, mgr->looper());
  EXPECT_EQ(LuaMgr::MainOutcome::MainFileFailed, mgr->mainOutcome());
}

// A bundle key is the folder path in lower case with underscores: Battle/AI becomes lua_battle_ai.
// Scripts may separate the parts of a module name with dots or slashes, and both forms are used
// here.
TEST_F(LuaHost, NestedFoldersAreServedByTheirBundleKeys) {
  Pack({{"Main.lua",
         "local brain = require 'battle.ai.brain'\nlocal util = require('UI/Common/util')\n"
         "function Main() result = brain.think() .. util end"},
        {"Battle/AI/brain.lua", "return { think = function() return 'hmm' end }"},
        {"UI/Common/util.lua", "return '!'"}});
  Start();
  EXPECT_TRUE(ScriptLoader::Instance().HasBundle("lua_battle_ai"));
  EXPECT_TRUE(ScriptLoader::Instance().HasBundle("lua_ui_common"));
  eng().Frame();
  EXPECT_EQ("hmm!", Global<std::string>("result"));
  EXPECT_TRUE(Run("local ok, e = pcall(require, 'battle.ai.nothing'); assert(not ok and e:find('no script'))"));
  // The bundle does not keep a script's text asset once its bytes are read; other holders keep theirs.
  auto bundle = ScriptLoader::Instance().GetBundle("lua_battle_ai")->assetBundle();
  ASSERT_TRUE(bundle);
  auto held = bundle->LoadAsset<engine::TextAsset>("brain.lua.bytes");
  ASSERT_TRUE(held);
  ASSERT_TRUE(ScriptLoader::Instance().ReadFile("battle/ai/brain"));
  // A different object from the same bundle shows that ReadFile made the bundle drop its text
  // asset, while the reference taken before the read stays alive.
  EXPECT_NE(held, bundle->LoadAsset<engine::TextAsset>("brain.lua.bytes"));
  EXPECT_TRUE(held->alive());
}

// Only Main.lua is packed, so the required modules cannot come from a script. The last assertion
// covers the sandbox: starting processes and loading native libraries are not available to
// scripts.
TEST_F(LuaHost, NativeModulesOpenAndWork) {
  Pack({{"Main.lua", "function Main() end"}});
  Start();
  eng().Frame();
  EXPECT_TRUE(Run(R"(
    local lpeg = require "lpeg"
    assert(lpeg.match(lpeg.C(lpeg.R("az")^1), "abc1") == "abc")
    local cjson = require "cjson"
    assert(cjson.encode({1, 2}) == "[1,2]")
    assert(cjson.decode('{"a":3}').a == 3)
    local safe = require "cjson.safe"
    assert(safe.decode("{bad") == nil)
    local socket = require "socket.core"
    assert(type(socket.gettime()) == "number")
    assert(require("mime.core").b64("hi") == "aGk=")
    assert(bit.band(0xff, 0x0f) == 15)
    local pb = require "pb"
    assert(type(pb.encode) == "function")
    assert(os.execute == nil and io.popen == nil and package.loadlib == nil)
  )"));
}

TEST_F(LuaHost, AStateBuiltAheadInStepsIsTheOneTheScriptsRunIn) {
  // Built before the content is there, as a host does while the update's requests are in flight.
  LuaMgr::StateBuilder builder;
  // Building takes two steps here. Step returns false while work remains, and Take gives null
  // until the state is complete.
  EXPECT_FALSE(builder.Step());
  EXPECT_EQ(nullptr, builder.Take());  // not complete yet
  EXPECT_TRUE(builder.Step());
  EXPECT_TRUE(builder.Step());  // done stays done
  Pack({{"Main.lua",
         "function Main() encoded = require('cjson').encode({1})\n"
         "  Looper.AddUpdate(function() ticks = (ticks or 0) + 1 end) end"}});
  std::unique_ptr<emberlyn::lua::LuaState> state = builder.Take();
  ASSERT_NE(nullptr, state);
  // Take hands over ownership and the pointer is moved into the manager below, so the address is
  // kept to show later that the scripts run in this very state.
  emberlyn::lua::LuaState* built = state.get();
  eng().Frame();
  mgr = std::make_unique<LuaMgr>();
  // The state has to be handed over before the start, which is why the manager is made by hand
  // here instead of through Start.
  mgr->AdoptState(std::move(state));
  mgr->StartScriptEngine();
  EXPECT_EQ(built, mgr->luaState());
  eng().RunFrames(3);
  EXPECT_EQ("[1]", Global<std::string>("encoded"));
  EXPECT_GE(Global<int>("ticks"), 1);
  EXPECT_TRUE(Run("assert(not pcall(require, 'ffi'))"));  // the sandbox came with it
}

TEST_F(LuaHost, CallFunctionPassesTheArgumentListAsOneValue) {
  Pack({{"Main.lua", "function Echo(args, extra) got = args; gotExtra = extra end\nfunction Main() end"}});
  Start();
  eng().Frame();
  // The list reaches the function as one Lua table counted from 1, so got[1] is 7 and the second
  // parameter, extra, stays nil.
  mgr->CallFunction("Echo", {emberlyn::FormatArg(7), emberlyn::FormatArg("a"), emberlyn::FormatArg(true)});
  EXPECT_TRUE(Run("assert(got[1] == 7 and got[2] == 'a' and got[3] == true and gotExtra == nil)"));
  log.Clear();
  // Calling a function that does not exist is logged as an error and leaves the state usable, as
  // the next script shows.
  mgr->CallFunction("NoSuchFunction", {});
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "Lua function NoSuchFunction not exists"));
  EXPECT_TRUE(Run("assert(AppBehaviour.Instance ~= nil and AppMgr.ScriptManager == nil)"));
}

TEST_F(LuaHost, ScriptsLoadAssetsAndWaitForTheRequest) {
  Pack({{"Main.lua",
         "function Main()\n  req = vorn.Assets.LoadAssetAsync('Assets/Data/readme.txt', 'bytes')\n"
         "  Routine.Start(function() Routine.WaitFor(req); text = req.asset.text; refs = req.refCount end)\nend"}});
  Start();
  eng().Frame();
  // The load is asynchronous and the routine waits for it, so text is set only some frames after
  // Main has returned.
  for (int i = 0; i < 10; ++i) eng().Frame();
  EXPECT_EQ("x", Global<std::string>("text"));
  EXPECT_TRUE(Run("assert(req.isDone and req.error == '' and vorn.Assets.GetManifest().luaBundles[1].bundleId >= 0)"));
}

// The reference belongs to the component on the holder: the count is 1 while the holder lives,
// although the script's local request has gone out of scope.
TEST_F(LuaHost, ScriptsTieAReferenceToASceneObject) {
  Pack({{"Main.lua",
         "function Main()\n  holder = GameObject.Create('Holder')\n"
         "  local req = vorn.Assets.LoadAsset('Assets/Data/readme.txt', 'bytes')\n"
         "  vorn.RefCounter.AddComponent(holder):SetAsset(req)\nend"}});
  Start();
  eng().Frame();
  ASSERT_TRUE(vorn::Assets::FindAsset("Assets/Data/readme.txt"));
  EXPECT_EQ(1, vorn::Assets::FindAsset("Assets/Data/readme.txt")->refCount);
  EXPECT_TRUE(Run("GameObject.Destroy(holder)"));
  // The asset is looked up after two frames and not right after Destroy. By then the holder's
  // reference has been given back and the registry no longer knows the asset.
  eng().RunFrames(2);
  EXPECT_FALSE(vorn::Assets::FindAsset("Assets/Data/readme.txt"));
}

TEST_F(LuaHost, StopOrderLooperProfilerStateLoader) {
  Pack({{"Main.lua", "function Main() for i = 1, 3 do math.floor(i) end end"}});
  Start();
  eng().Frame();
  ASSERT_NE(nullptr, mgr->looper());
  engine::GameObject* looperObject = mgr->looper()->gameObject();
  // Taken before the stop, after which the manager no longer gives out its looper. The handle
  // turns false once the object is gone, which a raw pointer could not tell.
  engine::Handle<engine::GameObject> looperHandle(looperObject);
  mgr->AttachProfiler();
  EXPECT_TRUE(mgr->profilerAttached());
  EXPECT_TRUE(Run("for i = 1, 10 do string.rep('a', i) end"));
  // Cleared just before the stop, so the profiler line looked for below can only come from
  // stopping.
  log.Clear();
  mgr->StopScriptEngine();
  EXPECT_EQ(nullptr, mgr->looper());
  EXPECT_EQ(nullptr, mgr->luaState());
  EXPECT_FALSE(mgr->profilerAttached());
  EXPECT_TRUE(log.Contains("[profiler]"));  // stopped while the state was alive
  EXPECT_FALSE(ScriptLoader::Exists());
  // The looper's object is checked after one more frame, while the manager's own pointer is
  // already null when the stop returns.
  eng().Frame();
  EXPECT_FALSE(looperHandle);
  // Destroy after stop finds nothing left but the loader.
  mgr->Destroy();
  EXPECT_FALSE(ScriptLoader::Exists());
}

TEST_F(LuaHost, ScriptCallbacksLeaveTheApplicationObjectWhenTheStateStops) {
  Pack({{"Main.lua",
         "function Main()\n  AppBehaviour.BindUpdateAction(function() n = (n or 0) + 1 end)\n"
         "  AppBehaviour.AddQuitAppListener(function() end)\n"
         "  AppBehaviour.AddAppFocusListener(function(f) focus = f end)\nend"}});
  eng().Frame();
  // Counted before the scripts start, so the checks hold however many update actions the
  // application has of its own.
  size_t base = app->updateActionCount();
  Start();
  eng().Frame();
  EXPECT_EQ(base + 1, app->updateActionCount());
  eng().SendApplicationFocus(false);
  EXPECT_FALSE(Global<bool>("focus"));
  mgr->StopScriptEngine();
  EXPECT_EQ(base, app->updateActionCount());
  // A script callback still registered would now be called by the frames or the focus event and
  // run into a closed state.
  eng().RunFrames(2);
  eng().SendApplicationFocus(true);
}

// The routine loops without end, so it cannot finish by itself: stopping the state is what has to
// end it.
TEST_F(LuaHost, ScriptRoutinesRunOnTheApplicationObjectAndStopWithTheState) {
  Pack({{"Main.lua",
         "function Main()\n  AppBehaviour.StartRoutineGlobal(function()\n"
         "    while true do Routine.WaitFrame(); steps = (steps or 0) + 1 end\n  end)\nend"}});
  eng().Frame();
  Start();
  eng().RunFrames(4);
  EXPECT_GE(Global<int>("steps"), 2);
  mgr->StopScriptEngine();
  eng().RunFrames(3);  // nothing touches the closed state
}

TEST_F(LuaHost, DisposingTheLoaderReleasesRegistryReferencesInsteadOfUnloading) {
  Pack({{"Main.lua", "function Main() end"}});
  Start();
  eng().Frame();
  vorn::BundleRequestPtr held = ScriptLoader::Instance().GetBundle("lua");
  ASSERT_TRUE(held && held->assetBundle());
  // Someone else holds the same bundle through the registry.
  vorn::BundleRequestPtr other = vorn::Assets::LoadBundle("lua.content");
  ASSERT_EQ(held, other);
  // held and other are the same request, so they share one count. Reload must take off exactly the
  // loader's own reference, leaving the bundle loaded for the other holder.
  int refs = other->refCount;
  mgr->Reload();
  EXPECT_EQ(refs - 1, other->refCount);
  EXPECT_FALSE(ScriptLoader::Instance().bundleMode());
  EXPECT_EQ(0u, ScriptLoader::Instance().bundleCount());
  // Gives an unload that was put off to a later frame the time to happen before the bundle is
  // checked.
  eng().RunFrames(2);
  // The bundle stays usable for its other holder and for later loads.
  auto again = vorn::Assets::LoadBundle("lua.content");
  ASSERT_TRUE(again->assetBundle());
  EXPECT_FALSE(again->assetBundle()->unloaded());
  EXPECT_TRUE(again->assetBundle()->LoadAsset<engine::TextAsset>("Main.lua.bytes"));
}

// The detach report must name tostring, which was called between the two attaches. Had the second
// attach started a new profiler, that count would be lost.
TEST_F(LuaHost, ProfilerAttachIsIdempotentAndReattachesAfterDetach) {
  Pack({{"Main.lua", "function Main() end"}});
  Start();
  eng().Frame();
  mgr->AttachProfiler();
  EXPECT_TRUE(Run("for i = 1, 5 do tostring(i) end"));
  mgr->AttachProfiler();  // keeps the running one: its counts survive
  EXPECT_TRUE(mgr->profilerAttached());
  log.Clear();
  mgr->DetachProfiler();
  EXPECT_FALSE(mgr->profilerAttached());
  EXPECT_TRUE(log.Contains("[profiler] tostring"));
  mgr->AttachProfiler();
  EXPECT_TRUE(mgr->profilerAttached());
}

TEST(LuaLoaderRules, BundleKeysAndAssetNames) {
  // The root folder alone gives "lua"; each folder below it is added in lower case after an
  // underscore.
  const std::pair<const char*, const char*> folders[] = {
      {"Assets/LuaBytes", "lua"},
      {"Assets/LuaBytes/UI/Common", "lua_ui_common"},
      {"Assets/LuaBytes/Battle/AI", "lua_battle_ai"},
  };
  for (const auto& [folder, key] : folders) EXPECT_EQ(key, ScriptLoader::BundleKeyForFolder(folder)) << folder;
  struct Case {
    const char* name;
    const char* key;
    const char* asset;
  };
  // The .lua ending is optional and only the key is put in lower case. The folders go into the key
  // and the last part becomes the asset name, so battle/ai/brain gives brain.lua.bytes. A leading
  // slash has no folder before it, so the key stays "lua" while the asset name keeps the slash.
  const Case names[] = {
      {"Main.lua", "lua", "Main.lua.bytes"},
      {"Main", "lua", "Main.lua.bytes"},
      {"battle/ai/brain", "lua_battle_ai", "brain.lua.bytes"},
      {"UI/Common/util.lua", "lua_ui_common", "util.lua.bytes"},
      {"/Main", "lua", "/Main.lua.bytes"},
  };
  for (const Case& c : names) {
    auto [key, asset] = ScriptLoader::BundleAssetFor(c.name);
    EXPECT_EQ(c.key, key) << c.name;
    EXPECT_EQ(c.asset, asset) << c.name;
  }
}

TEST(LuaLoaderRules, FolderModeStaysInsideItsFoldersAndLaterBundleReplaces) {
  engine::Engine::Reset();
  TempDir dir;
  WriteFile(dir / "scripts/a/b.lua", "return 1");
  // This file really exists, one level above the search path, so the refusals below are not simply
  // a missing file. Both tries leave out .lua, as the successful read of a/b does.
  WriteFile(dir / "secret.lua", "return 2");
  ScriptLoader& loader = ScriptLoader::Instance();
  EXPECT_FALSE(loader.bundleMode());
  loader.AddSearchPath((dir / "scripts").string());
  EXPECT_EQ("return 1", loader.ReadFile("a/b").value_or(""));
  EXPECT_FALSE(loader.ReadFile("../secret"));
  EXPECT_FALSE(loader.ReadFile((dir / "secret").string()));
  // The second call replaces the entry under the same key, which keeps the count at 1. A null
  // bundle is accepted, and reading from it in bundle mode gives no content.
  loader.AddBundle("lua", nullptr);
  loader.AddBundle("lua", nullptr);
  EXPECT_EQ(1u, loader.bundleCount());
  loader.set_bundleMode(true);
  EXPECT_FALSE(loader.ReadFile("Main.lua"));  // registered as absent
  engine::Engine::Reset();
}

}  // namespace
