#include "tools/Player.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>

#include "app/AppBehaviour.h"
#include "app/AppConst.h"
#include "app/AppMgr.h"
#include "app/EventData.h"
#include "app/Events.h"
#include "engine/core/Engine.h"
#include "engine/core/Random.h"
#include "engine/core/IoWait.h"
#include "engine/web/WebRequest.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/render/Graphics.h"
#include "engine/ui/Gui.h"
#include "hud/HudTestButtons.h"
#include "lua/LuaMgr.h"
#include "binder/Binder.h"
#include "lua/ScriptLoader.h"
#include "net/ScriptHosts.h"
#include "tools/BootScene.h"
#include "tools/CliArgs.h"
#include "tools/ContentHost.h"
#include "tools/GameServer.h"
#include "tools/Packer.h"
#include "resources/Assets.h"
#include "tools/StopWatchdog.h"
#include "update/Downloader.h"
#include "update/UpdateBoot.h"
#include "update/UpdateView.h"
#include "resources/Versions.h"

#ifndef EMBERLYN_SOURCE_DIR
#define EMBERLYN_SOURCE_DIR "."
#endif
#ifndef EMBERLYN_BINARY_DIR
#define EMBERLYN_BINARY_DIR "build"
#endif

namespace fs = std::filesystem;

namespace emberlyn::tools {
namespace {

std::atomic<int> g_stopSignal{0};
// The longest a fast frame waits for I/O in flight (a peer that never answers costs this per frame
// until its time-out drops it).
constexpr int kFastIoWaitMs = 1000;

struct EventName {
  uint32_t id;
  const char* name;
};
constexpr EventName kEvents[] = {
    {Events::ExtractStart, "ExtractStart"},
    {Events::ExtractProgress, "ExtractProgress"},
    {Events::ExtractFinish, "ExtractFinish"},
    {Events::UpdateStart, "UpdateStart"},
    {Events::UpdateProgress, "UpdateProgress"},
    {Events::DownloadProgress, "DownloadProgress"},
    {Events::UpdateSuccess, "UpdateSuccess"},
    {Events::StartApp, "StartApp"},
    {Events::UpdateFail, "UpdateFail"},
    {Events::StartUpdateProcess, "StartUpdateProcess"},
    {Events::ApplicationQuit, "ApplicationQuit"},
    {Events::DoScript, "DoScript"},
    {Events::NetNotConnect, "NetNotConnect"},
    {Events::NotInWifi, "NotInWifi"},
    {Events::UpdateWithoutWifi, "UpdateWithoutWifi"},
    {Events::RetryUpdate, "RetryUpdate"},
    {Events::DownLoadFail, "DownLoadFail"},
    {Events::RetryNotInWifi, "RetryNotInWifi"},
    {Events::RetryWithoutWifi, "RetryWithoutWifi"},
    {Events::RetryDownload, "RetryDownload"},
    {Events::DickFull, "DickFull"},
    {Events::ResourceMgrInited, "ResourceMgrInited"},
    {Events::GameInited, "GameInited"},
    {Events::AssetManifestError, "AssetManifestError"},
    {Events::ResumeUpdate, "ResumeUpdate"},
    {Events::NeedUpdateApp, "NeedUpdateApp"},
};

bool HasScheme(const std::string& s) { return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0; }

bool ParseInt(const std::string& s, int lo, int hi, int& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (!end || *end || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

std::string UserDataHome() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/emberlyn";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/emberlyn";
  return "EmberlynData";
}

// The build folder when this executable's build tree is still there.
std::string BuildFolderOr(const std::string& leaf) {
  std::error_code ec;
  if (fs::is_directory(EMBERLYN_BINARY_DIR, ec)) return std::string(EMBERLYN_BINARY_DIR) + "/" + leaf;
  return UserDataHome() + "/" + leaf;
}

fs::file_time_type NewestFileTime(const fs::path& dir) {
  fs::file_time_type newest = fs::file_time_type::min();
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    auto t = it->last_write_time(ec);
    if (!ec && t > newest) newest = t;
  }
  return newest;
}

std::string RandomKey() {
  std::random_device rd;
  static const char* hex = "0123456789abcdef";
  std::string key;
  for (int i = 0; i < 16; ++i) key += hex[rd() % 16];
  return key;
}

std::string DescribeEvent(const EventPtr& e) {
  if (auto* err = dynamic_cast<const ErrorEvent*>(e.get())) return " \"" + err->Msg + "\"";
  if (auto* p = dynamic_cast<const ProgressEvent*>(e.get()))
    return " " + std::to_string(p->CurCnt) + "/" + std::to_string(p->TotalCnt);
  return "";
}

extern "C" void PlayerSignalHandler(int sig) {
  Player::RequestStop(sig);
  StopWatchdog::Notify(sig);  // in case the main thread never gets to its next frame
}

// The scripts' print goes to the engine log, as a device's console shows it: "lua: " and the values
// separated by tabs.
int LuaPrint(lua_State* L) {
  int n = lua_gettop(L);
  std::string line = "lua: ";
  lua_getglobal(L, "tostring");
  for (int i = 1; i <= n; ++i) {
    lua_pushvalue(L, -1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    if (i > 1) line += '\t';
    if (s) line.append(s, len);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  engine::Debug::Log(line);
  return 0;
}

void RegisterPlayerConsole(lua::Binder& b) {
  lua_State* L = b.state();
  lua_pushcfunction(L, &LuaPrint);
  lua_setglobal(L, "print");
}

}  // namespace

const char* RunUsage() {
  return "usage: emberlyn run [--content URL|DIR] [--data DIR] [--server HOST:PORT|URL] [--frames N]\n"
         "                    [--fps N] [--fast] [--strict] [--reachability none|carrier|wifi]\n"
         "                    [--screen WxH] [--capture DIR [--capture-frames N[,N...]]]\n"
         "                    [--scene hud-test [--press FRAME:BUTTON]... [--scene-capture N[,N...]]]\n"
         "  --content       content host base address, or a folder made by `emberlyn pack` (served on\n"
         "                  127.0.0.1); default: the demo, packed from demo/ when needed\n"
         "  --data          data folder (default: $EMBERLYN_DATA_DIR, else the user's data directory)\n"
         "  --server        game server for the scripts; default: the test game server, in-process\n"
         "  --frames        stop after N frames\n"
         "  --fps           frames per second (default 60)\n"
         "  --fast          frames as fast as possible with the fixed 1/60 s clock\n"
         "  --strict        exit 1 when a script error was logged after Main (for CI)\n"
         "  --reachability  network the device reports (default wifi)\n"
         "  --screen        screen size in pixels (default 1280x720)\n"
         "  --capture       write captured frames to DIR/frame-NNNNNN.png\n"
         "  --capture-frames  frame numbers to capture (default: the last frame)\n"
         "  --scene         start a built-in scene once Main returned: hud-test (the HUD test scene)\n"
         "  --press         press a button of the scene before run frame FRAME: 1 to 4 or its label\n"
         "                  (添加角色, 删除角色, 显示伤害 / 停止显示, 测试List); may repeat\n"
         "  --scene-capture frames of the scene to capture into DIR/scene-NNNNNN.png (needs --capture)\n";
}

bool ParseRunOptions(int argc, char** argv, PlayerOptions& out, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& v) {
      if (i + 1 >= argc) {
        error = a + " needs a value";
        return false;
      }
      v = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--content") {
      if (!value(out.content)) return false;
    } else if (a == "--data") {
      if (!value(out.data)) return false;
    } else if (a == "--server") {
      if (!value(out.server)) return false;
    } else if (a == "--frames") {
      if (!value(v)) return false;
      if (!ParseInt(v, 1, 1 << 30, out.frames)) {
        error = "--frames needs a positive number";
        return false;
      }
    } else if (a == "--fps") {
      if (!value(v)) return false;
      if (!ParseInt(v, 1, 1000, out.fps)) {
        error = "--fps needs a number from 1 to 1000";
        return false;
      }
    } else if (a == "--fast") {
      out.fast = true;
    } else if (a == "--strict") {
      out.strict = true;
    } else if (a == "--reachability") {
      if (!value(v)) return false;
      if (v == "none")
        out.reachability = engine::NetworkReachability::NotReachable;
      else if (v == "carrier")
        out.reachability = engine::NetworkReachability::ReachableViaCarrierDataNetwork;
      else if (v == "wifi")
        out.reachability = engine::NetworkReachability::ReachableViaLocalAreaNetwork;
      else {
        error = "--reachability is none, carrier or wifi";
        return false;
      }
    } else if (a == "--screen") {
      if (!value(v)) return false;
      auto x = v.find('x');
      if (x == std::string::npos || !ParseInt(v.substr(0, x), 1, 8192, out.screenWidth) ||
          !ParseInt(v.substr(x + 1), 1, 8192, out.screenHeight)) {
        error = "--screen needs WIDTHxHEIGHT, each from 1 to 8192 (for example 1280x720)";
        return false;
      }
    } else if (a == "--capture") {
      if (!value(out.capture)) return false;
      if (out.capture.empty()) {
        error = "--capture needs a folder";
        return false;
      }
    } else if (a == "--capture-frames" || a == "--scene-capture") {
      if (!value(v)) return false;
      std::vector<int>& list = a == "--capture-frames" ? out.captureFrames : out.sceneCaptures;
      list.clear();
      size_t at = 0;
      while (true) {
        size_t comma = v.find(',', at);
        int n = 0;
        if (!ParseInt(v.substr(at, comma == std::string::npos ? std::string::npos : comma - at), 1, 1 << 30, n)) {
          error = a + " needs frame numbers from 1 up, separated by commas";
          return false;
        }
        list.push_back(n);
        if (comma == std::string::npos) break;
        at = comma + 1;
      }
      std::sort(list.begin(), list.end());
      list.erase(std::unique(list.begin(), list.end()), list.end());
    } else if (a == "--scene") {
      if (!value(out.scene)) return false;
      if (out.scene != "hud-test") {
        error = "--scene knows one scene: hud-test";
        return false;
      }
    } else if (a == "--press") {
      if (!value(v)) return false;
      PlayerOptions::Press press;
      const size_t colon = v.find(':');
      const std::string button = colon == std::string::npos ? std::string() : v.substr(colon + 1);
      const char* labels[] = {HudTestButtons::kAddText, HudTestButtons::kDelText, HudTestButtons::kShowHurtText, HudTestButtons::kListText};
      press.button = -1;
      for (int b = 0; b < 4; ++b)
        if (button == std::to_string(b + 1) || button == labels[b] || (b == 2 && button == HudTestButtons::kStopHurtText))
          press.button = b;
      if (colon == std::string::npos || !ParseInt(v.substr(0, colon), 1, 1 << 30, press.frame) || press.button < 0) {
        error = "--press needs FRAME:BUTTON, a frame from 1 up and a button from 1 to 4 (or its label)";
        return false;
      }
      out.presses.push_back(press);
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  std::stable_sort(out.presses.begin(), out.presses.end(),
                   [](const PlayerOptions::Press& x, const PlayerOptions::Press& y) { return x.frame < y.frame; });
  if ((!out.presses.empty() || !out.sceneCaptures.empty()) && out.scene.empty()) {
    error = "--press and --scene-capture need --scene NAME";
    return false;
  }
  if (!out.sceneCaptures.empty() && out.capture.empty()) {
    error = "--scene-capture needs --capture DIR";
    return false;
  }
  if (!out.captureFrames.empty() && out.capture.empty()) {
    error = "--capture-frames needs --capture DIR";
    return false;
  }
  if (!out.server.empty() && !HasScheme(out.server)) {
    try {
      ParseCliHostPort("--server", out.server);
    } catch (const CliError& e) {
      error = std::string(e.what()) + " (or an http(s) address)";
      return false;
    }
  }
  if (!out.data.empty() && !CheckDataFolder(out.data, error)) return false;
  return true;
}

bool CheckDataFolder(const std::string& data, std::string& error) {
  std::error_code ec;
  if (fs::exists(data, ec) && !fs::is_directory(data, ec)) {
    error = "--data " + data + " is not a folder";
    return false;
  }
  fs::create_directories(data, ec);
  if (ec) {
    error = "--data " + data + " cannot be made: " + ec.message();
    return false;
  }
  // Writable: the update and the preferences write there.
  fs::path probe = fs::path(data) / ".emberlyn-write-test";
  std::FILE* f = std::fopen(probe.c_str(), "wb");
  if (!f) {
    error = "--data " + data + " is not writable";
    return false;
  }
  std::fclose(f);
  fs::remove(probe, ec);
  return true;
}

std::string DefaultDataFolder() {
  if (const char* env = std::getenv("EMBERLYN_DATA_DIR"); env && *env) return env;
  return UserDataHome() + "/player-data";
}
std::string DefaultDemoContent() { return BuildFolderOr("demo-content"); }
std::string DefaultDemoSource() { return std::string(EMBERLYN_SOURCE_DIR) + "/demo"; }

DemoPackResult EnsureDemoContent(const std::string& src, const std::string& out) {
  DemoPackResult r;
  std::error_code ec;
  const fs::path ver = fs::path(out) / "AndroidRelease" / vorn::Versions::Filename;
  const bool haveSource = fs::is_directory(src, ec);
  const bool havePacked = fs::is_regular_file(ver, ec);
  int32_t old = havePacked ? vorn::Versions::LoadVersion(ver.string()) : 0;
  if (!haveSource) {
    if (havePacked && old > 0) {
      r.ok = true;
      r.version = old;
      return r;
    }
    r.error = "no demo sources at " + src;
    return r;
  }
  if (havePacked && old > 0 && NewestFileTime(src) <= fs::last_write_time(ver, ec)) {
    r.ok = true;
    r.version = old;
    return r;
  }
  // Fresh output so no file of an earlier layout stays behind; the version goes up so an installed
  // copy updates.
  fs::remove_all(out, ec);
  r.version = old > 0 ? old + 1 : 1;
  PackResult p = PackContent(src, out, r.version);
  if (!p.ok) {
    r.error = p.error;
    return r;
  }
  r.ok = true;
  r.packed = true;
  return r;
}

// ---------------------------------------------------------------------------------------------

struct Player::State {
  PlayerOptions opt;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::mutex outMu;
  uint64_t logListener = 0;
  std::atomic<int> frame{0};  // the frame being run (log lines come from any thread)

  std::unique_ptr<ContentHost> contentHost;
  std::unique_ptr<GameServer> gameServer;
  std::string baseUrl;

  // Boot progress, read on the main thread.
  std::shared_ptr<ManifestStartupRequest> manifest;
  lua::LuaMgr* lua = nullptr;
  // The script state, built while the update's first requests are in flight.
  std::optional<lua::LuaMgr::StateBuilder> stateBuilder{std::in_place};
  bool mainReturned = false;
  std::atomic<bool> countErrors{false};  // set once Main returned
  std::atomic<int> scriptErrors{0};       // script errors logged after Main
  std::string failure;  // first boot failure
  std::mutex failMu;
  std::string pendingFailure;  // set from the log listener (any thread)
  std::map<std::string, int64_t> downloads;
  engine::Handle<vorn::Downloader> downloader;
  PlayerResult result;

  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  void Print(engine::LogType type, const std::string& text) {
    if (opt.quiet) return;
    const char* level = type == engine::LogType::Log       ? ""
                        : type == engine::LogType::Warning ? "warning: "
                                                           : "error: ";
    char head[48];
    std::snprintf(head, sizeof(head), "[f%d %.3fs] ", frame.load(), Seconds());
    std::lock_guard<std::mutex> lock(outMu);
    std::string line = std::string(head) + level + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  void Say(const std::string& text) { Print(engine::LogType::Log, "player: " + text); }
  void SayError(const std::string& text) { Print(engine::LogType::Error, "player: " + text); }

  // A framework line shows the folder it comes from ("net: ...", "update: ..."); the checks below read
  // the text as it was logged.
  void OnLog(engine::LogType type, const std::string& text, std::string_view source) {
    Print(type, engine::PrefixedLogLine(source, text));
    // A script error names its chunk and line ("Game/Net/Login.lua:12: ...").
    if (countErrors && type != engine::LogType::Log && type != engine::LogType::Warning &&
        text.find(".lua:") != std::string::npos)
      ++scriptErrors;
    static const std::string prompt = std::string(vorn::UpdateView::LogPrefix) + "prompt: ";
    std::string why;
    if (text.rfind(prompt, 0) == 0) why = "the update stopped at a prompt: " + text.substr(prompt.size());
    if (type == engine::LogType::Error && text.find("没有资源信息") != std::string::npos)
      why = "the scripts cannot start: no resource manifest";
    if (!why.empty()) {
      std::lock_guard<std::mutex> lock(failMu);
      if (pendingFailure.empty()) pendingFailure = why;
    }
  }

  void Fail(const std::string& why) {
    if (!failure.empty()) return;
    failure = why;
    SayError("boot failed: " + why);
  }

  void InstallHooks() {
    BootScene::InstallHooks();
    lua::BindingRegistry::Instance().Add(&RegisterPlayerConsole);
    AppMgrHooks& hooks = AppMgr::hooks();
    auto onStart = hooks.onStart;
    hooks.onStart = [this, onStart] {
      Say("AppMgr started; the update begins");
      // Subscribed ahead of the boot screen, so each event's line comes before the screen's reaction.
      for (const EventName& ev : kEvents) {
        std::string name = ev.name;
        AppMgr::EventManager()->AddListener(
            ev.id, EventHandler([this, name](const EventPtr& e) {
              if (e && e->GetEventType() == Events::StartApp) result.startAppFrame = engine::Time::frameCount();
              Say("event " + name + (e ? DescribeEvent(e) : std::string()));
            }));
      }
      if (onStart) onStart();
      if (auto* u = vorn::Updater::Instance()) {
        if (auto* d = u->downloader()) downloader = engine::Handle<vorn::Downloader>(d);
      }
    };
    auto initAssets = hooks.initializeAssets;
    hooks.initializeAssets = [this, initAssets]() -> std::shared_ptr<IStartupRequest> {
      Say("loading the resource manifest");
      auto r = initAssets ? initAssets() : nullptr;
      manifest = std::dynamic_pointer_cast<ManifestStartupRequest>(r);
      return r;
    };
    auto create = hooks.createScriptMgr;
    hooks.createScriptMgr = [this, create]() -> std::unique_ptr<IScriptMgr> {
      auto mgr = create ? create() : nullptr;
      lua = dynamic_cast<lua::LuaMgr*>(mgr.get());
      if (lua && stateBuilder && stateBuilder->done()) lua->AdoptState(stateBuilder->Take());
      stateBuilder.reset();  // an unfinished one is dropped: the manager builds its own
      result.scriptEngineFrame = engine::Time::frameCount();
      Say("starting the script engine");
      return mgr;
    };
  }

  // After every frame: what the boot reached, and whether it failed.
  void CheckBoot() {
    {
      std::lock_guard<std::mutex> lock(failMu);
      if (!pendingFailure.empty()) {
        std::string why;
        why.swap(pendingFailure);
        Fail(why);
      }
    }
    if (manifest && manifest->IsDone() && !manifest->error().empty()) {
      Fail("the resource manifest did not load: " + manifest->error());
      manifest.reset();
    }
    if (lua && AppMgr::ScriptManager() == lua && !mainReturned) {
      lua::LuaState* state = lua->luaState();
      if (state && state->started()) {
        bool hasMain = false;
        if (lua_State* L = state->L()) {
          lua_getglobal(L, "Main");
          hasMain = lua_isfunction(L, -1);
          lua_pop(L, 1);
        }
        if (lua->looper() && !hasMain) {
          Fail("Main.lua defines no function Main");
        } else if (lua->looper()) {
          countErrors = true;
          mainReturned = true;
          StopWatchdog::MainReturned();
          result.mainFrame = engine::Time::frameCount();
          result.secondsToMain = Seconds();
          char buf[64];
          std::snprintf(buf, sizeof(buf), "%.3f", result.secondsToMain);
          Say(std::string("Main returned (") + buf + " s after start)");
        } else {
          Fail("script error in Main.lua or Main");
        }
      }
    }
  }

  void SnapshotDownloads() {
    if (vorn::Downloader* d = downloader.get()) {
      for (const auto& dl : d->downloads())
        if (dl && dl->succeeded()) downloads[dl->name] = dl->receivedBytes();
    }
  }

  void Reset() {
    engine::Engine::Reset();
    AppMgr::ResetForTests();
    vorn::UpdateBoot::Reset();
    vorn::Assets::ResetAll();
    vorn::Versions::Reset();
    lua::ScriptLoader::Dispose();
  }
};

Player::Player(PlayerOptions options) : options_(std::move(options)) {}
Player::~Player() = default;

void Player::RequestStop(int signal) { g_stopSignal.store(signal == 0 ? SIGTERM : signal); }

void Player::InstallSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = &PlayerSignalHandler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;  // a second signal ends the process
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  StopWatchdog::Install();
}

PlayerResult Player::Run() {
  StopWatchdog::RunScope watchdog;
  g_stopSignal.store(0);
  auto st = std::make_unique<State>();
  st->opt = options_;
  PlayerOptions& opt = st->opt;
  PlayerResult& result = st->result;
  auto finish = [&](int code, const std::string& reason) {
    result.exitCode = code;
    result.reason = reason;
    return result;
  };
  if (!opt.capture.empty()) {
    std::error_code ec;
    fs::create_directories(opt.capture, ec);
    if (!fs::is_directory(opt.capture, ec)) {
      st->SayError("--capture " + opt.capture + " is not a folder that can be made");
      return finish(2, "bad options");
    }
  }

  // Content.
  std::string contentDir;
  if (opt.content.empty()) {
    std::string src = opt.demoSource.empty() ? DefaultDemoSource() : opt.demoSource;
    contentDir = opt.demoContent.empty() ? DefaultDemoContent() : opt.demoContent;
    DemoPackResult pack = EnsureDemoContent(src, contentDir);
    if (!pack.ok) {
      st->SayError("cannot pack the demo: " + pack.error);
      return finish(1, "demo not packed");
    }
    st->Say((pack.packed ? "packed the demo from " + src + " into " : "demo content up to date in ") + contentDir +
            " (version " + std::to_string(pack.version) + ")");
  } else if (HasScheme(opt.content)) {
    st->baseUrl = opt.content;
    if (st->baseUrl.back() != '/') st->baseUrl += '/';
  } else {
    contentDir = opt.content;
    std::error_code ec;
    if (!fs::is_directory(contentDir, ec)) {
      st->SayError("--content " + contentDir + " is neither an http(s) address nor a folder");
      return finish(2, "bad options");
    }
    if (!fs::is_regular_file(fs::path(contentDir) / "AndroidRelease" / vorn::Versions::Filename, ec)) {
      st->SayError("--content " + contentDir + " is not packed content (no AndroidRelease/" +
                   vorn::Versions::Filename + "); make it with: emberlyn pack SRC " + contentDir);
      return finish(2, "bad options");
    }
  }
  std::string data = opt.data.empty() ? DefaultDataFolder() : opt.data;
  {
    std::string why;
    if (!CheckDataFolder(data, why)) {
      st->SayError(why);
      return finish(2, "bad options");
    }
  }
  // One player per data folder: a second one would write the same downloads and container.
  std::string lockPath = (fs::path(data) / ".player.lock").string();
  int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lockFd < 0 || ::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    if (lockFd >= 0) ::close(lockFd);
    st->SayError("the data folder " + data + " is in use by another player; give this one its own --data");
    return finish(1, "data folder in use");
  }
  struct LockRelease {
    int fd;
    ~LockRelease() { ::close(fd); }
  } lockRelease{lockFd};
  if (!contentDir.empty()) {
    st->contentHost = std::make_unique<ContentHost>(contentDir);
    State* s = st.get();
    st->contentHost->SetRequestObserver([s](const ContentRequestLog& r) {
      s->Print(engine::LogType::Log, "content: " + r.method + " " + r.path + " " + std::to_string(r.status) + " " +
                                         std::to_string(r.bytesSent) + " bytes" +
                                         (r.range.empty() ? std::string() : " (" + r.range + ")"));
    });
    if (!st->contentHost->Start(0)) {
      st->SayError("cannot serve " + contentDir + " on 127.0.0.1");
      return finish(1, "content host not started");
    }
    st->baseUrl = st->contentHost->BaseUrl();
    st->Say("serving " + contentDir + " at " + st->baseUrl);
  } else {
    st->Say("content host " + st->baseUrl);
  }

  // A fresh engine and framework state (the reset forgets the device account too) before the run
  // sets its account up.
  st->Reset();

  // Game server.
  std::string server = opt.server;
  if (server.empty()) {
    GameServerOptions gs;
    gs.httpPort = -1;
    gs.signKey = RandomKey();
    gs.passwordKey = GameSetting::Instance().ClientPasswordKey();
    // The device's account for this run: the scripts never see it, the login action sends it.
    GameSetting::Instance().Pid = "demo";
    GameSetting::Instance().Password = RandomKey();
    gs.accounts[GameSetting::Instance().Pid] = GameSetting::Instance().Password;
    State* s = st.get();
    gs.log = [s](const std::string& line) { s->Print(engine::LogType::Log, "gameserver: " + line); };
    ::setenv("EMBERLYN_SIGN_KEY", gs.signKey.c_str(), 1);
    try {
      st->gameServer = std::make_unique<GameServer>(gs);
    } catch (const std::exception&) {
      st->gameServer.reset();
    }
    if (!st->gameServer || st->gameServer->port() <= 0) {
      st->SayError("cannot start the test game server on 127.0.0.1");
      return finish(1, "game server not started");
    }
    server = st->gameServer->socketUrl();
    st->Say("test game server at " + server);
  } else {
    if (const char* a = std::getenv("EMBERLYN_ACCOUNT")) GameSetting::Instance().Pid = a;
    if (const char* p = std::getenv("EMBERLYN_PASSWORD")) GameSetting::Instance().Password = p;
    st->Say("game server " + server);
  }
  // The scripts read where to log in from the environment (os.getenv).
  ::setenv("EMBERLYN_GAME_SERVER", server.c_str(), 1);
  ScriptHosts::SetGiven({server, st->baseUrl});  // where scripts may connect unless EMBERLYN_SCRIPT_HOSTS says
  // The web worker sets libcurl up while the rest starts; started after the last change to the
  // environment, which those libraries read.
  engine::StartWebWorker();

  // Folders.
  {
    std::error_code ec;
    fs::create_directories(data, ec);
    auto abs = fs::absolute(data, ec);
    if (!ec) data = abs.lexically_normal().string();
  }
  engine::Application::SetDataFolder(data);
  AppConst::Reload();
  LuaConst::Reload();
  engine::Application::SetInternetReachability(opt.reachability);
  engine::Time::SetRealTimeMode(!opt.fast);
  // A real-time run draws its random numbers (payment nonces among them) from a fresh seed, as a
  // device would; --fast keeps the engine's fixed seed so its runs repeat.
  if (!opt.fast) engine::Random::InitState(std::random_device{}());
  engine::IoWait::Reset();
  const std::size_t savedWindow = engine::WebConfig::ReceiverWindow();
  struct WindowRestore {
    std::size_t bytes;
    ~WindowRestore() { engine::WebConfig::SetReceiverWindow(bytes); }
  } windowRestore{savedWindow};
  if (opt.fast) {
    // Between frames the fast player waits for the I/O in flight, so whole replies and downloads
    // arrive at a fixed frame; a stream must then never pause for the main thread.
    engine::WebConfig::SetReceiverWindow(std::size_t(1) << 30);
  }
  engine::Application::targetFrameRate = opt.fps;
  engine::Screen::width = opt.screenWidth;
  engine::Screen::height = opt.screenHeight;
  engine::Debug::SetConsoleOutput(false);
  {
    State* s = st.get();
    st->logListener = engine::Debug::AddLogSourceListener(
        [s](engine::LogType t, const std::string& text, std::string_view source) { s->OnLog(t, text, source); });
  }
  st->Say("data folder " + data + " (downloads in " + engine::Application::persistentDataPath() + "/DLC/)");

  auto& eng = engine::Engine::Get();
  {
    State* s = st.get();
    eng.AddFrameHook(engine::FramePhase::Gui, [s] { s->SnapshotDownloads(); });
  }
  st->InstallHooks();
  BootSceneSettings scene;
  scene.baseURL = st->baseUrl;
  BootScene::Load(scene);

  // Frames. Only the frames to capture are drawn.
  const bool capturing = !opt.capture.empty();
  bool captureFailed = false;
  int lastCaptured = 0;
  auto wanted = [&](int frame) {
    if (!capturing) return false;
    if (opt.captureFrames.empty()) return opt.frames == frame;  // the last frame, when known ahead
    return std::binary_search(opt.captureFrames.begin(), opt.captureFrames.end(), frame);
  };
  auto writeCapture = [&](int frame, const char* prefix = "frame") {
    char name[48];
    std::snprintf(name, sizeof(name), "%s-%06d.png", prefix, frame);
    std::string path = (fs::path(opt.capture) / name).string();
    std::string err;
    if (engine::Graphics::WriteScreenPNG(path, &err)) {
      lastCaptured = frame;
      st->Say("captured frame " + std::to_string(frame) + " into " + path);
    } else {
      captureFailed = true;
      st->SayError("cannot write captured frame " + std::to_string(frame) + ": " + err);
    }
  };
  // The built-in scene and the presses on its buttons.
  bool sceneStarted = false;
  int sceneStart = 0;  // the run frame before the scene's first
  size_t nextPress = 0;
  auto sceneFrame = [&](int runFrame) { return sceneStarted ? runFrame - sceneStart : 0; };
  auto driveScene = [&](int runFrame) {
    if (opt.scene.empty()) return;
    if (!sceneStarted && st->mainReturned) {
      sceneStarted = true;
      sceneStart = runFrame - 1;
      AddHudTestScene("HudTestScene");
      st->Say("scene " + opt.scene + " started");
    }
    if (!sceneStarted) return;
    for (; nextPress < opt.presses.size() && opt.presses[nextPress].frame <= sceneFrame(runFrame); ++nextPress) {
      const int b = opt.presses[nextPress].button;
      engine::GUI::InjectPress(HudTestButtons::Centre(b, engine::Screen::height));
      st->Say("press button " + std::to_string(b + 1));
    }
  };
  engine::FramePacer pacer;
  std::string reason;
  int code = 0;
  while (true) {
    if (int sig = g_stopSignal.load()) {
      reason = sig == SIGINT ? "SIGINT" : "SIGTERM";
      st->Say("stop requested (" + reason + "); quitting");
      // Stopped before the game ran is no success: the shell's code for the signal.
      if (!st->mainReturned) code = 128 + sig;
      eng.Quit();
      break;
    }
    st->frame.store(result.frames + 1);
    // Time the main thread would spend waiting for the update's first requests builds the script
    // state instead, a step per wait (nothing in it depends on the content).
    if (st->stateBuilder && !st->stateBuilder->done() && engine::IoWait::Pending() > 0) st->stateBuilder->Step();
    if (opt.fast) engine::IoWait::WaitIdle(kFastIoWaitMs);
    const bool capture = wanted(result.frames + 1);
    if (capture) engine::Graphics::RequestFrame();
    driveScene(result.frames + 1);
    const bool sceneCapture = capturing && sceneStarted &&
                              std::binary_search(opt.sceneCaptures.begin(), opt.sceneCaptures.end(),
                                                 sceneFrame(result.frames + 1));
    if (sceneCapture) engine::Graphics::RequestFrame();
    const int drawnBefore = engine::Graphics::framesDrawn();
    eng.Frame();
    ++result.frames;
    if (capture && engine::Graphics::framesDrawn() > drawnBefore) writeCapture(result.frames);
    if (sceneCapture && engine::Graphics::framesDrawn() > drawnBefore) writeCapture(sceneFrame(result.frames), "scene");
    st->CheckBoot();
    if (eng.stopped()) {
      reason = "scripts quit";
      break;
    }
    if (!st->failure.empty()) {
      code = 1;
      reason = st->failure;
      eng.Quit();
      break;
    }
    if (opt.quitAfterMain && st->mainReturned) {
      reason = "Main returned";
      eng.Quit();
      break;
    }
    if (opt.frames > 0 && result.frames >= opt.frames) {
      reason = "frame limit";
      if (!st->mainReturned) {
        code = 3;
        st->SayError("stopped at the frame limit before Main returned");
      }
      st->Say("frame limit reached; quitting");
      eng.Quit();
      break;
    }
    if (!opt.fast) pacer.Wait(std::max(1, opt.fps));
  }
  st->stateBuilder.reset();
  st->SnapshotDownloads();
  if (capturing) {
    if (opt.captureFrames.empty()) {
      // The run ended before a known last frame (or none was known): draw the scene as the last
      // frame left it.
      if (lastCaptured != result.frames && result.frames > 0) {
        engine::Graphics::RenderNow();
        writeCapture(result.frames);
      }
    } else {
      for (int f : opt.captureFrames)
        if (f > result.frames)
          st->Print(engine::LogType::Warning, "player: frame " + std::to_string(f) +
                                                  " was not captured (the run ended at frame " +
                                                  std::to_string(result.frames) + ")");
    }
    if (captureFailed && code == 0) {
      code = 4;
      reason = "capture not written";
    }
  }
  st->Say("quit done");
  const int scriptErrors = st->scriptErrors.load();
  if (opt.strict && code == 0 && scriptErrors > 0) {
    code = 1;
    reason = std::to_string(scriptErrors) + " script error(s) after Main (--strict)";
  }

  result.downloaded = static_cast<int>(st->downloads.size());
  for (auto& [name, len] : st->downloads) {
    result.downloadedFiles.push_back(name);
    result.downloadedBytes += len;
  }
  char mainText[32];
  if (result.secondsToMain >= 0)
    std::snprintf(mainText, sizeof(mainText), "%.3fs", result.secondsToMain);
  else
    std::snprintf(mainText, sizeof(mainText), "-");
  std::string files;
  for (auto& f : result.downloadedFiles) files += (files.empty() ? "" : ",") + f;
  st->Say("summary frames=" + std::to_string(result.frames) + " downloaded=" + std::to_string(result.downloaded) +
          " bytes=" + std::to_string(result.downloadedBytes) + " main=" + mainText +
          " errors=" + std::to_string(scriptErrors) + " exit=" + std::to_string(code) +
          " (" + reason + ")" + (files.empty() ? "" : " files=" + files));

  engine::Debug::RemoveLogListener(st->logListener);
  st->Reset();
  engine::Debug::SetConsoleOutput(true);
  st->gameServer.reset();
  if (st->contentHost) st->contentHost->Stop();
  st->contentHost.reset();
  return finish(code, reason);
}

}  // namespace emberlyn::tools
