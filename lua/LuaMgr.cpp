#include "lua/LuaMgr.h"

#include "app/AppBehaviour.h"
#include "app/AppConst.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "app/FormatArg_lua.h"
#include "lua/PbModule.h"
#include "lua/ScriptErrors.h"
#include "lua/ScriptLoader.h"
#include "resources/Assets.h"
#include "lua/SocketSandbox.h"

extern "C" {
int luaopen_lpeg(lua_State* L);
int luaopen_socket_core(lua_State* L);
int luaopen_mime_core(lua_State* L);
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
}

namespace emberlyn::lua {

LuaMgr::LuaMgr() { ScriptLoader::Instance().set_bundleMode(true); }

// The flag is cleared even when no state exists, so a routine still waiting for its frame cannot
// call into a destroyed manager.
LuaMgr::~LuaMgr() {
  *alive_ = false;
  if (_luaState) StopScriptEngine();
}

int LuaMgr::LuaOpen_Socket_Core(lua_State* L) {
  int n = luaopen_socket_core(L);
  ConfineSockets(L, -1);  // opening again makes the class methods anew
  return n;
}
int LuaMgr::LuaOpen_Mime_Core(lua_State* L) { return luaopen_mime_core(L); }

// The first call creates the state and opens the libraries, and the second binds the classes and
// returns true. Later calls do no work and return true again.
bool LuaMgr::StateBuilder::Step() {
  if (step_ == 0) {
    state_ = std::make_unique<LuaState>();
    LoadLibs(*state_);
  } else if (step_ == 1) {
    state_->BindAll();
    state_->InitDelegates();
    state_->RegisterRoutines([]() -> engine::Component* { return AppBehaviour::Instance(); });
  }
  if (step_ < 2) ++step_;
  return done();
}

// done() stays true after the state has been taken, so a second call returns null.
std::unique_ptr<LuaState> LuaMgr::StateBuilder::Take() { return done() ? std::move(state_) : nullptr; }

// Replaces a state adopted earlier and not yet used. Passing null makes the next start build its
// own.
void LuaMgr::AdoptState(std::unique_ptr<LuaState> state) { _adopted = std::move(state); }

void LuaMgr::StartScriptEngine() {
  // Starting again restarts: the old state, its looper and its pending load go first.
  if (_luaState) StopScriptEngine();
  // A stop dropped the loader; the next one reads from the bundles as well.
  ScriptLoader::Instance().set_bundleMode(true);
  if (_adopted) {
    _luaState = std::move(_adopted);
    // The loader may have been replaced since the state was built.
    ScriptLoader::Instance().AddSearchPath(LuaConst::luaResDir());
  } else {
    StateBuilder builder;
    while (!builder.Step()) {
    }
    _luaState = builder.Take();
  }
  _mainOutcome = MainOutcome::Pending;
  InitLuaLoad([this](bool haveManifest) { OnLuaLoadFinish(haveManifest); });
}

void LuaMgr::LoadLibs(LuaState& state) {
  state.OpenLibs(&OpenPb);
  state.OpenLibs(&luaopen_lpeg);
  state.OpenLibs(&luaopen_bit);
  state.OpenLibs(&LuaMgr::LuaOpen_Socket_Core);
  OpenCJson(state);
  state.BeginPreLoad();
  state.RegFunction("socket.core", &LuaMgr::LuaOpen_Socket_Core);
  state.RegFunction("mime.core", &LuaMgr::LuaOpen_Mime_Core);
  state.EndPreLoad();
}

void LuaMgr::OpenCJson(LuaState& state) {
  // The loaded-modules table stays on the stack; the finish step empties the stack.
  state.LuaGetField(LUA_REGISTRYINDEX, "_LOADED");
  state.OpenLibs(&luaopen_cjson);
  // The stack holds the modules table with the new module above it, so -2 is the table. Setting
  // the field pops the module, which gives the second opener the same layout.
  state.LuaSetField(-2, "cjson");
  state.OpenLibs(&luaopen_cjson_safe);
  state.LuaSetField(-2, "cjson.safe");
}

void LuaMgr::InitLuaLoad(std::function<void(bool)> onLoadFinish) {
  AppBehaviour::StartRoutineGlobal(LoadLuaBundle(std::move(onLoadFinish), alive_));
}

engine::Routine LuaMgr::LoadLuaBundle(std::function<void(bool)> onLoadFinish, std::weak_ptr<bool> alive) {
  std::shared_ptr<vorn::Manifest> manifest = vorn::Assets::GetManifest();
  if (!manifest) {
    engine::Debug::LogError("没有资源信息");
    auto token = alive.lock();
    if (token && *token && onLoadFinish) onLoadFinish(false);
    co_return;
  }
  ScriptLoader& loader = ScriptLoader::Instance();
  for (const vorn::LuaBundleRef& entry : manifest->luaBundles) {
    if (entry.dirId < 0 || static_cast<size_t>(entry.dirId) >= manifest->dirs.size() || entry.bundleId < 0 ||
        static_cast<size_t>(entry.bundleId) >= manifest->bundles.size()) {
      engine::Debug::LogError("Lua bundle entry out of range: bundle " + std::to_string(entry.bundleId) + ", folder " +
                              std::to_string(entry.dirId));
      continue;
    }
    std::string key = ScriptLoader::BundleKeyForFolder(manifest->dirs[entry.dirId]);
    vorn::BundleRequestPtr request = vorn::Assets::LoadBundle(manifest->bundles[entry.bundleId].name);
    loader.AddBundle(key, std::move(request));
  }
  co_await engine::NextFrame{};
  auto token = alive.lock();
  if (token && *token && onLoadFinish) onLoadFinish(true);
}

void LuaMgr::OnLuaLoadFinish(bool haveManifest) {
  if (!haveManifest) {
    _mainOutcome = MainOutcome::NoManifest;
    return;
  }
  if (!_luaState) return;
  _luaState->LuaSetTop(0);
  _luaState->Start();
  _mainOutcome = StartMain();
  _errorsAtMain = ScriptErrors::Instance().count();
  if (_mainOutcome == MainOutcome::MainFileFailed || _mainOutcome == MainOutcome::MainFailed) return;
  StartLooper();
}

LuaMgr::MainOutcome LuaMgr::StartMain() {
  if (!_luaState->DoFile("Main.lua")) return MainOutcome::MainFileFailed;
  LuaFunction main = _luaState->GetFunction("Main");
  if (!main) return MainOutcome::NoMainFunction;
  bool ok = main.TryCall();
  main.Reset();
  return ok ? MainOutcome::Returned : MainOutcome::MainFailed;
}

void LuaMgr::StartLooper() {
  if (_luaLooper) return;
  engine::GameObject* go = engine::GameObject::Create("LuaLooper");
  LuaLooper* looper = go->AddComponent<LuaLooper>();
  _luaLooper = engine::Handle<LuaLooper>(looper);
  looper->SetState(_luaState.get());
  engine::Object::DontDestroyOnLoad(go);
}

void LuaMgr::StopScriptEngine() {
  // A load still pending from this start never finishes on a later one.
  *alive_ = false;
  alive_ = std::make_shared<bool>(true);
  if (LuaLooper* looper = _luaLooper.get()) {
    // The looper lets go of the state before its object is destroyed and the state closes, so a
    // late tick finds nothing to call.
    looper->SetState(nullptr);
    engine::Object::Destroy(looper->gameObject());
  }
  _luaLooper.reset();
  if (_luaState) {
    // The profiler's stop function is a Lua call, so it has to run before the state is disposed.
    DetachProfiler();
    _luaState->Dispose();
    _luaState.reset();
  }
  ScriptLoader::Dispose();
}

void LuaMgr::Destroy() { StopScriptEngine(); }

// Drops the loader and leaves the running state alone.
void LuaMgr::Reload() { ScriptLoader::Dispose(); }

void LuaMgr::DoFile(const std::string& filename) {
  if (_luaState) _luaState->DoFile(filename);
}

void LuaMgr::CallFunction(const std::string& funcName, const std::vector<FormatArg>& args) {
  if (!_luaState) return;
  _luaState->state().CallGlobal(funcName, args);
}

void LuaMgr::AttachProfiler() {
  if (!_luaState || _profiler.valid()) return;
  LuaTable profiler = _luaState->Require("profiler");
  if (!profiler) return;
  _profiler = profiler;
  _luaState->CallTableFunction(_profiler, "start");
}

void LuaMgr::DetachProfiler() {
  if (!_profiler.valid()) return;
  if (_luaState) _luaState->CallTableFunction(_profiler, "stop");
  _profiler.Reset();
}

}  // namespace emberlyn::lua
