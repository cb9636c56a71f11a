/*
 * Runs the packed content as a headless player: parses the command line, readies content and
 * servers, drives the engine frame by frame and reports an exit code. Player::Run builds one State
 * and takes its preparation steps in order, where any step may end the run; then it starts the
 * engine, loops over RunFrame until that yields an Exit, and finally writes captures, prints a
 * summary and shuts down. Boot progress reaches State through hooks on AppMgr and the update, and
 * CheckBoot judges it after each frame. Signals touch the run only through one atomic that
 * RunFrame polls. Log lines may come from several threads and meet in State::Print.
 */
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
#include "lua/ScriptErrors.h"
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
// Fallback for a build that does not define the folder; being relative, it then depends on the
// working directory.
#define EMBERLYN_SOURCE_DIR "."
#endif
#ifndef EMBERLYN_BINARY_DIR
#define EMBERLYN_BINARY_DIR "build"
#endif

namespace fs = std::filesystem;

namespace emberlyn::tools {
namespace {

// Zero means no stop is wanted. RequestStop stores the signal number, RunFrame reads it before
// each frame, and Run clears it so that a request left from an earlier run does not end the next
// one.
std::atomic<int> g_stopSignal{0};
// The longest a fast frame waits for I/O in flight (a peer that never answers costs this per frame
// until its time-out drops it). Half a second, so a long download still shows its progress twice
// a second.
constexpr int kFastIoWaitMs = 500;

// Pairs an event id with the text its log line shows.
struct EventName {
  uint32_t id;
  const char* name;
};
// InstallHooks subscribes one listener per entry, so an event missing from this table fires
// without an "event ..." line in the output.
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

// Accepts a whole number within lo..hi and leaves out untouched on failure. Text after the digits
// fails through *end ("12x"), and a number too large for long comes back clamped by strtol, so the
// range test refuses it too.
bool ParseInt(const std::string& s, int lo, int hi, int& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (!end || *end || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

// An empty variable counts as unset, as the desktop base directory rules ask. With neither
// variable set the result is relative to the working directory.
std::string UserDataHome() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/emberlyn";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/emberlyn";
  return "EmberlynData";
}

// The build folder when this executable's build tree is still there.
std::string BuildFolderOr(const std::string& leaf) {
  std::error_code ec;
  // The error_code form does not throw, so a build folder that is gone or unreadable simply leads
  // to the user's data directory.
  if (fs::is_directory(EMBERLYN_BINARY_DIR, ec)) return std::string(EMBERLYN_BINARY_DIR) + "/" + leaf;
  return UserDataHome() + "/" + leaf;
}

// The modification time of the newest regular file below dir. A missing or empty folder gives
// file_time_type::min(), which compares as older than any real file; errors are swallowed, not
// reported.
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

// Sixteen hex digits, new on each call. StartGameServer uses it for the signing key and the
// password of the run's account.
std::string RandomKey() {
  std::random_device rd;
  static const char* hex = "0123456789abcdef";
  std::string key;
  for (int i = 0; i < 16; ++i) key += hex[rd() % 16];
  return key;
}

// The text begins with a space so it can follow the event name directly; an event that is neither
// an error nor progress adds nothing.
std::string DescribeEvent(const EventPtr& e) {
  if (auto* err = dynamic_cast<const ErrorEvent*>(e.get())) return " \"" + err->Msg + "\"";
  if (auto* p = dynamic_cast<const ProgressEvent*>(e.get()))
    return " " + std::to_string(p->CurCnt) + "/" + std::to_string(p->TotalCnt);
  return "";
}

// Quitting the engine inside a signal handler would interrupt arbitrary code, so the handler only
// leaves word; RunFrame does the quitting at a frame boundary.
extern "C" void PlayerSignalHandler(int sig) {
  Player::RequestStop(sig);
  StopWatchdog::Notify(sig);  // in case the main thread never gets to its next frame
}

// The scripts' print goes to the engine log, as a device's console shows it: "lua: " and the values
// separated by tabs.
int LuaPrint(lua_State* L) {
  // Read before anything is pushed, so the script's arguments stay at stack positions 1 to n for
  // the whole loop.
  int n = lua_gettop(L);
  std::string line = "lua: ";
  // Stays on top of the stack during the loop and is copied for each call. Going through Lua's own
  // tostring means tables with a __tostring metamethod print as their scripts expect.
  lua_getglobal(L, "tostring");
  for (int i = 1; i <= n; ++i) {
    lua_pushvalue(L, -1);
    lua_pushvalue(L, i);
    // Replaces the copied function and its argument with one result; the pop at the end of the
    // pass brings tostring back to the top, which the next lua_pushvalue(L, -1) relies on.
    lua_call(L, 1, 1);
    size_t len = 0;
    // The length is taken along because a Lua string may hold zero bytes, where a plain C string
    // would be cut short.
    const char* s = lua_tolstring(L, -1, &len);
    if (i > 1) line += '\t';
    if (s) line.append(s, len);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  engine::Debug::Log(line);
  return 0;
}

// Called through the BindingRegistry, where InstallHooks adds it; it replaces the global print of
// the script state it is given.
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

// Stops at the first problem with error set, leaving out partly filled. Rules between options are
// checked after the loop, so the order on the command line does not matter. A --data folder is
// created as part of its check.
bool ParseRunOptions(int argc, char** argv, PlayerOptions& out, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read the value as an
    // option.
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
      // The upper bound of 2^30 leaves room below the largest int, so counting to the limit and
      // adding one in RunFrame cannot overflow.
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
      // Splits at the first x: "1280x720" gives "1280" and "720". Without an x the test below
      // stops before x + 1 is used, and "12x34x5" fails because "34x5" is not a whole number.
      auto x = v.find('x');
      if (x == std::string::npos || !ParseInt(v.substr(0, x), 1, 8192, out.screenWidth) ||
          !ParseInt(v.substr(x + 1), 1, 8192, out.screenHeight)) {
        error = "--screen needs WIDTHxHEIGHT, each from 1 to 8192 (for example 1280x720)";
        return false;
      }
    } else if (a == "--capture") {
      if (!value(out.capture)) return false;
      // An empty folder name means "no capture" to the rest of the player, so it cannot be allowed
      // as an explicit value.
      if (out.capture.empty()) {
        error = "--capture needs a folder";
        return false;
      }
    } else if (a == "--capture-frames" || a == "--scene-capture") {
      if (!value(v)) return false;
      // Both options share the parsing and differ only in the list they fill.
      std::vector<int>& list = a == "--capture-frames" ? out.captureFrames : out.sceneCaptures;
      // A repeated option replaces the earlier list instead of adding to it.
      list.clear();
      size_t at = 0;
      while (true) {
        // For "1,5,3" the passes start at 0, 2 and 4 and read 1, 5 and 3; the last finds no comma
        // and ends the loop. An empty piece, as in "1,,3" or after a trailing comma, is refused by
        // ParseInt.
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
      // WantedFrame and WantedSceneFrame use binary_search, which needs sorted lists; "1,5,3,5"
      // ends as 1, 3, 5.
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
      const char* labels[] = {HudTestButtons::kAddText, HudTestButtons::kDelText, HudTestButtons::kShowHurtText,
                              HudTestButtons::kListText};
      // Minus one marks "no such button" until a number or label matches. Buttons are counted from
      // 0 inside and from 1 on the command line: "10:3" becomes frame 10, button 2. Button 2 also
      // answers to its second label, the one it shows while damage numbers run.
      press.button = -1;
      for (int b = 0; b < 4; ++b)
        if (button == std::to_string(b + 1) || button == labels[b] ||
            (b == 2 && button == HudTestButtons::kStopHurtText))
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
  // DriveScene walks the presses with a single index, so they must be in frame order. The stable
  // sort keeps presses of the same frame in the order they were given.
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
  // An http(s) address is taken as it stands. Anything else must parse as HOST:PORT; the parsed
  // value is dropped, only the exception counts here.
  if (!out.server.empty() && !HasScheme(out.server)) {
    try {
      ParseCliHostPort("--server", out.server);
    } catch (const CliError& e) {
      error = std::string(e.what()) + " (or an http(s) address)";
      return false;
    }
  }
  // Last on purpose: this check creates the folder, so a command line refused for another reason
  // leaves nothing on disk.
  if (!out.data.empty() && !CheckDataFolder(out.data, error)) return false;
  return true;
}

// Makes the folder if needed and proves it can be written by creating and removing a probe file.
// Returns false with a message ready for the user.
bool CheckDataFolder(const std::string& data, std::string& error) {
  std::error_code ec;
  if (fs::exists(data, ec) && !fs::is_directory(data, ec)) {
    error = "--data " + data + " is not a folder";
    return false;
  }
  // An existing folder is no error here, so ec is set only when the folder really could not be
  // made.
  fs::create_directories(data, ec);
  if (ec) {
    error = "--data " + data + " cannot be made: " + ec.message();
    return false;
  }
  // Writable: the update and the preferences write there.
  fs::path probe = fs::path(data) / ".emberlyn-write-test";
  // Opening a real file also catches what permission bits do not tell, such as a file system
  // mounted read-only.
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

// Decides between reusing the pack in out and making a new one. A pack is reused when its version
// is above 0, it is not behind the installed copy and no source file is newer than its "ver" file.
// The result's packed is true only when this call built the content.
DemoPackResult EnsureDemoContent(const std::string& src, const std::string& out, int32_t installed) {
  DemoPackResult r;
  std::error_code ec;
  const fs::path ver = fs::path(out) / "AndroidRelease" / vorn::Versions::Filename;
  const bool haveSource = fs::is_directory(src, ec);
  const bool havePacked = fs::is_regular_file(ver, ec);
  // Has to be read before out is cleared below, since the file that holds it goes too. Zero stands
  // for no pack.
  int32_t old = havePacked ? vorn::Versions::LoadVersion(ver.string()) : 0;
  // A data folder that installed a newer pack (another build tree's, or one removed since) would
  // refuse this one as older: the demo packs past it, so the sources are what runs.
  const bool behindInstalled = installed > 0 && old < installed;
  // With no sources there is nothing to build from, so an existing pack is used even when it is
  // behind the installed version.
  if (!haveSource) {
    if (havePacked && old > 0) {
      r.ok = true;
      r.version = old;
      return r;
    }
    r.error = "no demo sources at " + src;
    return r;
  }
  // The time of "ver" stands for the time of the pack: a source file saved later makes
  // NewestFileTime larger and leads to a new pack.
  if (havePacked && old > 0 && !behindInstalled && NewestFileTime(src) <= fs::last_write_time(ver, ec)) {
    r.ok = true;
    r.version = old;
    return r;
  }
  // Fresh output so no file of an earlier layout stays behind; the version goes up so an installed
  // copy updates.
  fs::remove_all(out, ec);
  // One above both versions. With 4 packed and 7 installed the new pack is 8; with nothing packed
  // or installed it is 1, as ResolveContent never passes a negative installed version.
  r.version = std::max(old, installed) + 1;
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

// The run as steps, in the order Run takes them. A step that ends the run returns its exit code
// and reason (an Exit); the frames decide the rest.
struct Exit {
  // 0 is a normal end, 1 a failed start or boot or script errors under --strict, 2 bad options, 3
  // the frame limit before Main returned, 4 a capture that could not be written, and 128 plus the
  // signal for a stop before Main returned.
  int code;
  std::string reason;
};

// Everything one call of Run owns. Hooks, observers and listeners capture its address, so the
// engine must be stopped through StopEngine before a started State goes away.
struct Player::State {
  explicit State(PlayerOptions options) : opt(std::move(options)) {}
  ~State() {
    // Closing the descriptor also releases the flock taken in LockDataFolder, so the folder stays
    // reserved until Run returns.
    if (lockFd >= 0) ::close(lockFd);
  }

  PlayerOptions opt;
  // The zero point of the times in log lines and of secondsToMain.
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  // Guards writing to stdout, keeping each line whole when server threads and the main thread
  // print at once.
  std::mutex outMu;
  uint64_t logListener = 0;
  std::atomic<int> frame{0};  // the frame being run (log lines come from any thread)

  std::string contentDir;  // served on loopback when set
  std::string dataDir;
  int lockFd = -1;
  // Both servers are declared after opt, outMu and frame. Members are destroyed in reverse order,
  // so on an early exit the servers go before the things their log callbacks use.
  std::unique_ptr<ContentHost> contentHost;
  std::unique_ptr<GameServer> gameServer;
  // Set by ResolveContent for a remote host, or by StartContentHost once the local one runs;
  // StartEngine hands it to the boot scene.
  std::string baseUrl;

  // Boot progress, read on the main thread.
  std::shared_ptr<ManifestStartupRequest> manifest;
  // Not owned: the manager belongs to the pointer that the createScriptMgr hook returns. CheckBoot
  // compares it with the app's current manager before using it.
  lua::LuaMgr* lua = nullptr;
  // The script state, built while the update's first requests are in flight.
  std::optional<lua::LuaMgr::StateBuilder> stateBuilder{std::in_place};
  bool mainReturned = false;
  int64_t errorsBeforeMain = 0;  // the script host's count when Main returned
  // Empty while the boot is fine. RunFrame ends the run after the frame in which it was set.
  std::string failure;           // first boot failure
  // File name to bytes received. Keyed by name, so taking the snapshot every frame does not count
  // a file twice.
  std::map<std::string, int64_t> downloads;
  // A handle and not a plain pointer, because the object can go away during the run; each use asks
  // get() and tests for null.
  engine::Handle<vorn::Downloader> downloader;
  PlayerResult result;

  // Download progress: a line at most every kProgressEvery of wall time.
  static constexpr std::chrono::milliseconds kProgressEvery{500};
  std::chrono::steady_clock::time_point progressAt{};
  // The position last printed; -1 until the first line.
  int64_t progressShown = -1;

  // Frame capture.
  bool captureFailed = false;
  int lastCaptured = 0;
  // The built-in scene and the presses on its buttons.
  bool sceneStarted = false;
  int sceneStart = 0;  // the run frame before the scene's first
  // Index of the first press not yet made; it only moves forward.
  size_t nextPress = 0;

  double Seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }

  void Print(engine::LogType type, const std::string& text) {
    // Silences the player's own lines and the engine log alike, as both come through here.
    if (opt.quiet) return;
    const char* level = type == engine::LogType::Log ? "" : type == engine::LogType::Warning ? "warning: " : "error: ";
    char head[48];
    std::snprintf(head, sizeof(head), "[f%d %.3fs] ", frame.load(), Seconds());
    std::lock_guard<std::mutex> lock(outMu);
    // The line is built whole and written with one call under the lock, then flushed so that a
    // reader on a pipe sees it at once.
    std::string line = std::string(head) + level + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  void Say(const std::string& text) { Print(engine::LogType::Log, "player: " + text); }
  void SayError(const std::string& text) { Print(engine::LogType::Error, "player: " + text); }

  // A framework line shows the folder it comes from ("net: ...", "update: ...").
  void OnLog(engine::LogType type, const std::string& text, std::string_view source) {
    Print(type, engine::PrefixedLogLine(source, text));
  }

  // Keeps the first reason, since later failures often follow from it. It does not quit by itself:
  // it can be called from inside a frame, and the engine is stopped only once that frame is over.
  void Fail(const std::string& why) {
    if (!failure.empty()) return;
    failure = why;
    SayError("boot failed: " + why);
  }

  // The count now less the count when Main returned: 5 now and 2 then gives 3. Before Main returns
  // the answer is 0, because errors up to then show as a boot failure.
  int64_t ScriptErrorsAfterMain() const {
    return mainReturned ? lua::ScriptErrors::Instance().count() - errorsBeforeMain : 0;
  }

  // --- Before the engine starts ---------------------------------------------------------------

  std::optional<Exit> PrepareCaptureFolder() {
    if (opt.capture.empty()) return std::nullopt;
    std::error_code ec;
    fs::create_directories(opt.capture, ec);
    // Looks at the outcome and not at the error code, so a folder that already exists passes.
    if (fs::is_directory(opt.capture, ec)) return std::nullopt;
    SayError("--capture " + opt.capture + " is not a folder that can be made");
    return Exit{2, "bad options"};
  }

  std::string DataFolder() const { return opt.data.empty() ? DefaultDataFolder() : opt.data; }

  // The demo (packed when its sources changed), a content host address, or a packed folder.
  std::optional<Exit> ResolveContent() {
    if (opt.content.empty()) {
      std::string src = opt.demoSource.empty() ? DefaultDemoSource() : opt.demoSource;
      contentDir = opt.demoContent.empty() ? DefaultDemoContent() : opt.demoContent;
      const fs::path installedList = fs::path(DataFolder()) / "persistent" / "DLC" / vorn::Versions::Filename;
      std::error_code ec;
      // The version already installed in the data folder, or 0. EnsureDemoContent packs past it,
      // as the update would not take an older version.
      const int32_t installed =
          fs::is_regular_file(installedList, ec) ? vorn::Versions::LoadVersion(installedList.string()) : 0;
      DemoPackResult pack = EnsureDemoContent(src, contentDir, std::max(installed, 0));
      if (!pack.ok) {
        SayError("cannot pack the demo: " + pack.error);
        return Exit{1, "demo not packed"};
      }
      Say((pack.packed ? "packed the demo from " + src + " into " : "demo content up to date in ") + contentDir +
          " (version " + std::to_string(pack.version) + ")");
      return std::nullopt;
    }
    if (HasScheme(opt.content)) {
      baseUrl = opt.content;
      // back() is valid here because HasScheme has shown the text is not empty.
      if (baseUrl.back() != '/') baseUrl += '/';
      return std::nullopt;
    }
    contentDir = opt.content;
    std::error_code ec;
    if (!fs::is_directory(contentDir, ec)) {
      SayError("--content " + contentDir + " is neither an http(s) address nor a folder");
      return Exit{2, "bad options"};
    }
    std::string why;
    // Checked before any server starts, so a source folder given in place of a packed one ends
    // with a clear message.
    if (!IsPackedContent(contentDir, why)) {
      SayError("--content " + why);
      return Exit{2, "bad options"};
    }
    return std::nullopt;
  }

  // One player per data folder: a second one would write the same downloads and container.
  std::optional<Exit> LockDataFolder() {
    // From here on the run uses dataDir. The check is repeated because the default folder, and
    // options built without ParseRunOptions, have not been through it.
    dataDir = DataFolder();
    std::string why;
    if (!CheckDataFolder(dataDir, why)) {
      SayError(why);
      return Exit{2, "bad options"};
    }
    std::string lockPath = (fs::path(dataDir) / ".player.lock").string();
    // O_CLOEXEC keeps a program started by this process from inheriting the descriptor, which
    // would hold the lock after the player ends.
    lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // LOCK_NB fails at once instead of waiting for the other player. The lock belongs to the open
    // descriptor, not to the file's existence, so a .player.lock left by a crashed run blocks
    // nobody.
    if (lockFd < 0 || ::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
      SayError("the data folder " + dataDir + " is in use by another player; give this one its own --data");
      return Exit{1, "data folder in use"};
    }
    return std::nullopt;
  }

  std::optional<Exit> StartContentHost() {
    // No folder to serve means that ResolveContent has already set a remote address.
    if (contentDir.empty()) {
      Say("content host " + baseUrl);
      return std::nullopt;
    }
    contentHost = std::make_unique<ContentHost>(contentDir);
    // Set before Start, so the first request is logged too.
    contentHost->SetRequestObserver([this](const ContentRequestLog& r) {
      Print(engine::LogType::Log, "content: " + r.method + " " + r.path + " " + std::to_string(r.status) + " " +
                                      std::to_string(r.bytesSent) + " bytes" +
                                      (r.range.empty() ? std::string() : " (" + r.range + ")"));
    });
    if (!contentHost->Start(0)) {
      SayError("cannot serve " + contentDir + " on 127.0.0.1");
      return Exit{1, "content host not started"};
    }
    // Asked for only after Start has succeeded, when the address is settled.
    baseUrl = contentHost->BaseUrl();
    Say("serving " + contentDir + " at " + baseUrl);
    return std::nullopt;
  }

  // The given game server, or the test game server in this process with an account of this run.
  // A fresh engine and framework state before the run sets its account up: the reset forgets the
  // device account too.
  std::optional<Exit> FreshState() {
    // Never ends the run; the optional is there only to fit the list of steps in Run.
    Reset();
    return std::nullopt;
  }

  std::optional<Exit> StartGameServer() {
    std::string server = opt.server;
    if (server.empty()) {
      GameServerOptions gs;
      gs.httpPort = -1;
      gs.signKey = RandomKey();
      // Both sides must use the same password key, so the server gets the one the client settings
      // hold.
      gs.passwordKey = GameSetting::Instance().ClientPasswordKey();
      // The device's account for this run: the scripts never see it, the login action sends it.
      GameSetting::Instance().Pid = "demo";
      GameSetting::Instance().Password = RandomKey();
      // Registers the very Pid and Password set just above, so the login the device sends matches
      // an account on the server.
      gs.accounts[GameSetting::Instance().Pid] = GameSetting::Instance().Password;
      gs.log = [this](const std::string& line) { Print(engine::LogType::Log, "gameserver: " + line); };
      ::setenv("EMBERLYN_SIGN_KEY", gs.signKey.c_str(), 1);
      try {
        gameServer = std::make_unique<GameServer>(gs);
      } catch (const std::exception&) {
        // An exception ends in the same place as a server without a port: the test below reports
        // both.
        gameServer.reset();
      }
      if (!gameServer || gameServer->port() <= 0) {
        SayError("cannot start the test game server on 127.0.0.1");
        return Exit{1, "game server not started"};
      }
      server = gameServer->socketUrl();
      Say("test game server at " + server);
    } else {
      // With a server of the user's choice the account comes from the environment; a variable that
      // is not set leaves the setting as the reset left it.
      if (const char* a = std::getenv("EMBERLYN_ACCOUNT")) GameSetting::Instance().Pid = a;
      if (const char* p = std::getenv("EMBERLYN_PASSWORD")) GameSetting::Instance().Password = p;
      Say("game server " + server);
    }
    // The scripts read where to log in from the environment (os.getenv).
    ::setenv("EMBERLYN_GAME_SERVER", server.c_str(), 1);
    ScriptHosts::SetGiven({server, baseUrl});  // where scripts may connect unless EMBERLYN_SCRIPT_HOSTS says
    return std::nullopt;
  }

  // --- The engine -----------------------------------------------------------------------------

  // Folders, clock, screen and log of the engine; then the boot scene.
  void StartEngine() {
    // The web worker sets libcurl up while the rest starts; started after the last change to the
    // environment, which those libraries read.
    engine::StartWebWorker();
    {
      std::error_code ec;
      fs::create_directories(dataDir, ec);
      auto abs = fs::absolute(dataDir, ec);
      // Makes the path independent of later changes of the working directory. If that fails, the
      // path stays as given.
      if (!ec) dataDir = abs.lexically_normal().string();
    }
    engine::Application::SetDataFolder(dataDir);
    AppConst::Reload();
    LuaConst::Reload();
    engine::Application::SetInternetReachability(opt.reachability);
    engine::Time::SetRealTimeMode(!opt.fast);
    // A real-time run draws its random numbers (payment nonces among them) from a fresh seed, as a
    // device would; --fast keeps the engine's fixed seed so its runs repeat.
    if (!opt.fast) engine::Random::InitState(std::random_device{}());
    engine::IoWait::Reset();
    if (opt.fast) {
      // Between frames the fast player waits for the I/O in flight, so whole replies and downloads
      // arrive at a fixed frame; a stream must then never pause for the main thread.
      engine::WebConfig::SetReceiverWindow(std::size_t(1) << 30);
    }
    engine::Application::targetFrameRate = opt.fps;
    engine::Screen::width = opt.screenWidth;
    engine::Screen::height = opt.screenHeight;
    // OnLog prints each engine line with frame and time. With the engine's own console output left
    // on, lines would appear twice.
    engine::Debug::SetConsoleOutput(false);
    logListener = engine::Debug::AddLogSourceListener(
        [this](engine::LogType t, const std::string& text, std::string_view source) { OnLog(t, text, source); });
    Say("data folder " + dataDir + " (downloads in " + engine::Application::persistentDataPath() + "/DLC/)");

    // Takes finished downloads during the frames, because the downloader may be gone by the time
    // the run ends.
    engine::Engine::Get().AddFrameHook(engine::FramePhase::Gui, [this] { SnapshotDownloads(); });
    // The hooks must be in place before the scene is loaded, or the start of the app would pass
    // them by.
    InstallHooks();
    BootSceneSettings scene;
    scene.baseURL = baseUrl;
    BootScene::Load(scene);
  }

  void InstallHooks() {
    // First, because the wrappers below copy whatever hooks are set and call them; installed
    // later, the scene's hooks would replace the wrappers.
    BootScene::InstallHooks();
    lua::BindingRegistry::Instance().Add(&RegisterPlayerConsole);
    // A prompt ends the boot: nobody answers it here.
    vorn::UpdateView::SetPromptObserver([this](const std::string& text, const std::string& reason) {
      Fail("the update stopped at a prompt: " + reason + " (the prompt: " + text + ")");
    });
    AppMgrHooks& hooks = AppMgr::hooks();
    // Copied before the assignment, so the new hook can call the earlier one. The other two hooks
    // follow the same pattern.
    auto onStart = hooks.onStart;
    hooks.onStart = [this, onStart] {
      Say("AppMgr started; the update begins");
      // Subscribed ahead of the boot screen, so each event's line comes before the screen's reaction.
      for (const EventName& ev : kEvents) {
        std::string name = ev.name;
        AppMgr::EventManager()->AddListener(ev.id, EventHandler([this, name](const EventPtr& e) {
                                              // Recorded here as the event passes, so the result
                                              // holds the frame in which StartApp was handled.
                                              if (e && e->GetEventType() == Events::StartApp)
                                                result.startAppFrame = engine::Time::frameCount();
                                              Say("event " + name + (e ? DescribeEvent(e) : std::string()));
                                            }));
      }
      if (onStart) onStart();
      // Looked up after the original hook has run, as the updater may be created there; with none,
      // the handle stays empty and no downloads are reported.
      if (auto* u = vorn::Updater::Instance()) {
        if (auto* d = u->downloader()) downloader = engine::Handle<vorn::Downloader>(d);
      }
    };
    auto initAssets = hooks.initializeAssets;
    hooks.initializeAssets = [this, initAssets]() -> std::shared_ptr<IStartupRequest> {
      Say("loading the resource manifest");
      auto r = initAssets ? initAssets() : nullptr;
      // Null when the request is of another type, in which case CheckBoot has no manifest to
      // watch. The shared pointer keeps the request alive for reading its error.
      manifest = std::dynamic_pointer_cast<ManifestStartupRequest>(r);
      return r;
    };
    auto create = hooks.createScriptMgr;
    hooks.createScriptMgr = [this, create]() -> std::unique_ptr<IScriptMgr> {
      auto mgr = create ? create() : nullptr;
      lua = dynamic_cast<lua::LuaMgr*>(mgr.get());
      // A state is handed over only when complete, and only to a manager of the expected type.
      if (lua && stateBuilder && stateBuilder->done()) lua->AdoptState(stateBuilder->Take());
      stateBuilder.reset();  // an unfinished one is dropped: the manager builds its own
      result.scriptEngineFrame = engine::Time::frameCount();
      Say("starting the script engine");
      return mgr;
    };
  }

  // After every frame: what the boot reached, and whether it failed.
  void CheckBoot() {
    if (manifest && manifest->IsDone() && !manifest->error().empty()) {
      Fail("the resource manifest did not load: " + manifest->error());
      // Drops the request, so a failed manifest is looked at once.
      manifest.reset();
    }
    // Nothing is left to do once Main has returned, and nothing to ask before the manager exists.
    // The last test avoids touching a manager the app no longer uses.
    if (mainReturned || !lua || AppMgr::ScriptManager() != lua) return;
    using Outcome = lua::LuaMgr::MainOutcome;
    switch (lua->mainOutcome()) {
      case Outcome::Pending:
        return;
      case Outcome::NoManifest:
        return Fail("the scripts cannot start: no resource manifest");
      case Outcome::MainFileFailed:
        return Fail("script error in Main.lua (or no Main.lua in the scripts)");
      case Outcome::NoMainFunction:
        return Fail("Main.lua defines no function Main");
      case Outcome::MainFailed:
        return Fail("script error in Main");
      case Outcome::Returned:
        break;
    }
    // From here the scene may start, script errors count and a signal gives exit code 0. The test
    // above lets this block run once per run.
    mainReturned = true;
    StopWatchdog::MainReturned();
    // The count the manager took when Main returned, not the count now, so an error logged later
    // in the same frame still counts as one after Main.
    errorsBeforeMain = lua->errorsAtMain();
    result.mainFrame = engine::Time::frameCount();
    result.secondsToMain = Seconds();
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.3f", result.secondsToMain);
    Say(std::string("Main returned (") + buf + " s after start)");
  }

  void SnapshotDownloads() {
    if (vorn::Downloader* d = downloader.get()) {
      // Only finished files are taken. Repeating the call does no harm: it writes the same entries
      // again.
      for (const auto& dl : d->downloads())
        if (dl && dl->succeeded()) downloads[dl->name] = dl->receivedBytes();
    }
  }

  // A long download shows where it is, in real time and in fast runs alike.
  void ShowDownloadProgress() {
    vorn::Downloader* d = downloader.get();
    // A size of 0 or less would also break the percentage below, which divides by it.
    if (!d || !d->started() || d->size() <= 0) return;
    const auto now = std::chrono::steady_clock::now();
    // The first look at a started download only starts the clock, so one finished within half a
    // second prints no progress line.
    if (progressShown < 0 && progressAt == std::chrono::steady_clock::time_point{}) progressAt = now;
    // A stalled download stays silent: a line needs both the interval and a new position. 1500000
    // of 6000000 bytes then shows as 25%, rounded down.
    if (now - progressAt < kProgressEvery || d->position() == progressShown) return;
    progressAt = now;
    progressShown = d->position();
    Say("download " + std::to_string(d->position()) + "/" + std::to_string(d->size()) + " bytes (" +
        std::to_string(d->position() * 100 / d->size()) + "%)");
  }

  // --- Frames ---------------------------------------------------------------------------------

  bool capturing() const { return !opt.capture.empty(); }
  bool WantedFrame(int frameNo) const {
    if (!capturing()) return false;
    // Frames count from 1, so a run without a limit (0) matches none here and FinishCapture draws
    // the picture at the end.
    if (opt.captureFrames.empty()) return opt.frames == frameNo;  // the last frame, when known ahead
    return std::binary_search(opt.captureFrames.begin(), opt.captureFrames.end(), frameNo);
  }
  // Scene frames count from 1. If the scene starts ahead of run frame 41, sceneStart is 40, so run
  // frame 41 is scene frame 1 and 45 is scene frame 5. Before the start the answer is 0, which no
  // option can ask for.
  int SceneFrame(int runFrame) const { return sceneStarted ? runFrame - sceneStart : 0; }
  bool WantedSceneFrame(int runFrame) const {
    return capturing() && sceneStarted &&
           std::binary_search(opt.sceneCaptures.begin(), opt.sceneCaptures.end(), SceneFrame(runFrame));
  }

  // Writes the screen as it was last drawn, for example frame-000120.png for frame 120. A failure
  // does not stop the run; it is remembered for FinishCapture.
  void WriteCapture(int frameNo, const char* prefix = "frame") {
    char name[48];
    std::snprintf(name, sizeof(name), "%s-%06d.png", prefix, frameNo);
    std::string path = (fs::path(opt.capture) / name).string();
    std::string err;
    if (!engine::Graphics::WriteScreenPNG(path, &err)) {
      captureFailed = true;
      SayError("cannot write captured frame " + std::to_string(frameNo) + ": " + err);
      return;
    }
    lastCaptured = frameNo;
    Say("captured frame " + std::to_string(frameNo) + " into " + path);
    // A capture taken while the boot screen is up looks like a drawing fault in the game, so the
    // log says what covers it.
    if (vorn::UpdateView* view = vorn::UpdateBoot::view(); view && view->covers())
      Print(engine::LogType::Warning,
            "player: the boot screen still covers frame " + std::to_string(frameNo) +
                ": nothing the game draws shows until the scripts call AppMgr.OnGameInited()");
  }

  // Runs ahead of the engine's frame, so a new scene and its presses take part in that same frame.
  void DriveScene(int runFrame) {
    if (opt.scene.empty()) return;
    // CheckBoot sets mainReturned after a frame, so the scene starts with the frame following the
    // one in which Main returned.
    if (!sceneStarted && mainReturned) {
      sceneStarted = true;
      sceneStart = runFrame - 1;
      AddHudTestScene("HudTestScene");
      Say("scene " + opt.scene + " started");
    }
    if (!sceneStarted) return;
    // A loop, because several presses may share a frame; each is made once and in order.
    for (; nextPress < opt.presses.size() && opt.presses[nextPress].frame <= SceneFrame(runFrame); ++nextPress) {
      const int b = opt.presses[nextPress].button;
      // The position is worked out from the current screen height at the moment of the press.
      engine::GUI::InjectPress(HudTestButtons::Centre(b, engine::Screen::height));
      Say("press button " + std::to_string(b + 1));
    }
  }

  // One frame and what follows it; an Exit when the run ends after it.
  std::optional<Exit> RunFrame() {
    auto& eng = engine::Engine::Get();
    // Looked at before the frame, so a stop never cuts one in half. Before Main returned, SIGINT
    // (2) gives exit code 130 and SIGTERM (15) gives 143.
    if (int sig = g_stopSignal.load()) {
      std::string reason = sig == SIGINT ? "SIGINT" : "SIGTERM";
      Say("stop requested (" + reason + "); quitting");
      eng.Quit();
      // Stopped before the game ran is no success: the shell's code for the signal.
      return Exit{mainReturned ? 0 : 128 + sig, reason};
    }
    // result.frames counts finished frames, so the one about to run has the next number.
    const int next = result.frames + 1;
    frame.store(next);
    // Time the main thread would spend waiting for the update's first requests builds the script
    // state instead, a step per wait (nothing in it depends on the content).
    if (stateBuilder && !stateBuilder->done() && engine::IoWait::Pending() > 0) stateBuilder->Step();
    // Waiting here, before the frame, is what makes replies land on the same frame in each fast
    // run; the limit keeps a silent peer from blocking for good.
    if (opt.fast) engine::IoWait::WaitIdle(kFastIoWaitMs);
    // Only the frames to capture are drawn.
    const bool capture = WantedFrame(next);
    // Must come before the engine's frame, which draws only on request.
    if (capture) engine::Graphics::RequestFrame();
    DriveScene(next);
    // Asked after DriveScene, since the scene may have started just now and this may be its first
    // frame.
    const bool sceneCapture = WantedSceneFrame(next);
    if (sceneCapture) engine::Graphics::RequestFrame();
    const int drawnBefore = engine::Graphics::framesDrawn();
    eng.Frame();
    ++result.frames;
    // Without a new drawing the screen still holds an older picture, and writing it would put the
    // wrong frame under this number.
    const bool drawn = engine::Graphics::framesDrawn() > drawnBefore;
    if (capture && drawn) WriteCapture(result.frames);
    if (sceneCapture && drawn) WriteCapture(SceneFrame(result.frames), "scene");
    lua::ScriptErrors::Instance().Flush();
    ShowDownloadProgress();
    CheckBoot();
    // The order of these tests decides the exit code when several hold at once: scripts that quit
    // come first, then a boot failure, then Main's return, then the frame limit.
    if (eng.stopped()) return Exit{0, "scripts quit"};
    if (!failure.empty()) {
      eng.Quit();
      return Exit{1, failure};
    }
    if (opt.quitAfterMain && mainReturned) {
      eng.Quit();
      return Exit{0, "Main returned"};
    }
    // Zero means no limit. Reaching the limit is a success only if Main returned by then;
    // otherwise a CI run would pass without the game ever starting.
    if (opt.frames > 0 && result.frames >= opt.frames) {
      int code = 0;
      if (!mainReturned) {
        code = 3;
        SayError("stopped at the frame limit before Main returned");
      }
      Say("frame limit reached; quitting");
      eng.Quit();
      return Exit{code, "frame limit"};
    }
    return std::nullopt;
  }

  Exit RunFrames() {
    engine::FramePacer pacer;
    while (true) {
      if (auto end = RunFrame()) return *end;
      // The lower bound of 1 covers options set in code, which ParseRunOptions has not checked. A
      // fast run skips the pacing altogether.
      if (!opt.fast) pacer.Wait(std::max(1, opt.fps));
    }
  }

  // --- After the frames -----------------------------------------------------------------------

  void FinishCapture(Exit& exit) {
    if (!capturing()) return;
    if (opt.captureFrames.empty()) {
      // The run ended before a known last frame (or none was known): draw the scene as the last
      // frame left it.
      if (lastCaptured != result.frames && result.frames > 0) {
        engine::Graphics::RenderNow();
        WriteCapture(result.frames);
      }
    } else {
      // Tells about asked-for frames the run never reached; this is a warning and leaves the exit
      // code alone.
      for (int f : opt.captureFrames)
        if (f > result.frames)
          Print(engine::LogType::Warning, "player: frame " + std::to_string(f) +
                                              " was not captured (the run ended at frame " +
                                              std::to_string(result.frames) + ")");
    }
    // Replaces only a success, so an earlier failure keeps its own code and reason.
    if (captureFailed && exit.code == 0) exit = Exit{4, "capture not written"};
  }

  void Summarise(Exit& exit) {
    // Repeats still uncounted in the log are told before the count.
    lua::ScriptErrors::Instance().Flush(true);
    const int64_t scriptErrors = ScriptErrorsAfterMain();
    // Turns only an otherwise good run into a failure; any other exit code says more about what
    // went wrong.
    if (opt.strict && exit.code == 0 && scriptErrors > 0)
      exit = Exit{1, std::to_string(scriptErrors) + " script error(s) after Main (--strict)"};
    result.downloaded = static_cast<int>(downloads.size());
    // The map is ordered, so the files are listed by name and not in download order.
    for (auto& [name, len] : downloads) {
      result.downloadedFiles.push_back(name);
      result.downloadedBytes += len;
    }
    char mainText[32];
    // A negative time means Main never returned, shown as "-".
    if (result.secondsToMain >= 0)
      std::snprintf(mainText, sizeof(mainText), "%.3fs", result.secondsToMain);
    else
      std::snprintf(mainText, sizeof(mainText), "-");
    std::string files;
    for (auto& f : result.downloadedFiles) files += (files.empty() ? "" : ",") + f;
    Say("summary frames=" + std::to_string(result.frames) + " downloaded=" + std::to_string(result.downloaded) +
        " bytes=" + std::to_string(result.downloadedBytes) + " main=" + mainText +
        " errors=" + std::to_string(scriptErrors) + " exit=" + std::to_string(exit.code) + " (" + exit.reason + ")" +
        (files.empty() ? "" : " files=" + files));
  }

  void StopEngine() {
    // The listener and the observer go first, as both call back into this State. The servers go
    // last, after the reset has ended the engine that talks to them.
    engine::Debug::RemoveLogListener(logListener);
    vorn::UpdateView::SetPromptObserver(nullptr);
    Reset();
    engine::Debug::SetConsoleOutput(true);
    gameServer.reset();
    if (contentHost) contentHost->Stop();
    contentHost.reset();
  }

  // Every folder's singletons (the app manager, the boot screen, the registry, the version lists,
  // the script loader and error count) register their resets with the engine's.
  void Reset() { engine::Engine::Reset(); }
};

Player::Player(PlayerOptions options) : options_(std::move(options)) {}
Player::~Player() = default;

// Also called from the signal handler, so it does no more than store an atomic. Zero is kept for
// "no stop", hence a request without a signal counts as SIGTERM.
void Player::RequestStop(int signal) { g_stopSignal.store(signal == 0 ? SIGTERM : signal); }

void Player::InstallSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = &PlayerSignalHandler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;  // a second signal ends the process
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // Writing to a connection the peer has closed would otherwise kill the process; ignored, the
  // write fails with an error the caller can handle.
  std::signal(SIGPIPE, SIG_IGN);
  StopWatchdog::Install();
}

// The order of the first steps matters: the content comes before its host, the reset before the
// account is set up, and both servers before the engine that connects to them. A step that returns
// an Exit ends the run with the engine never started.
PlayerResult Player::Run() {
  StopWatchdog::RunScope watchdog;
  g_stopSignal.store(0);
  State st(options_);
  // Copies the result out of st, which is destroyed when Run returns.
  auto finish = [&](const Exit& exit) {
    st.result.exitCode = exit.code;
    st.result.reason = exit.reason;
    return st.result;
  };
  // Options, content, data folder and servers: any of them can end the run before it starts.
  for (auto step : {&State::PrepareCaptureFolder, &State::ResolveContent, &State::LockDataFolder,
                    &State::StartContentHost, &State::FreshState, &State::StartGameServer})
    if (auto end = (st.*step)()) return finish(*end);

  // The receiver window is a process-wide setting that StartEngine widens for fast runs. It is
  // read here, before that change, and put back on leaving Run, so a later run in the same process
  // starts from the same value.
  struct WindowRestore {
    std::size_t bytes = engine::WebConfig::ReceiverWindow();
    ~WindowRestore() { engine::WebConfig::SetReceiverWindow(bytes); }
  } windowRestore;
  st.StartEngine();
  Exit exit = st.RunFrames();
  // Still present when the run ended before the script manager was created; dropped while the
  // engine is still up.
  st.stateBuilder.reset();
  // One last look, for files that finished after the final frame's own snapshot.
  st.SnapshotDownloads();
  // Before the summary, because it can change the exit code the summary prints, and before
  // StopEngine, because it may still have to draw.
  st.FinishCapture(exit);
  st.Say("quit done");
  st.Summarise(exit);
  st.StopEngine();
  return finish(exit);
}

}  // namespace emberlyn::tools
