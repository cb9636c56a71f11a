#pragma once
// The headless player behind `emberlyn run`: boots the boot scene against a content host, lets the
// update, the manifest and the scripts run as they would on a phone, and runs frames until the scripts
// quit, the frame limit is reached or a stop is requested (SIGINT/SIGTERM), then quits in order.
//
// Log: every line on stdout as "[f<frame> <seconds>s] <text>", warnings and errors with "warning: " /
// "error: " in front of the text. The player's own lines start with "player: ", the in-process content
// host's with "content: ", the in-process game server's with "gameserver: ". The last line is
//   player: summary frames=N downloaded=K bytes=B main=S errors=E exit=C (REASON)
// with K files downloaded by the update (B bytes), S the seconds from the start of the run to the
// return of the scripts' Main ("-" when Main never returned), E the script errors after Main as the
// script host counted them (lua::ScriptErrors, repeats it collapsed in the log included). A boot that
// ends at a prompt names, in REASON, why the prompt came, in English. A running download logs
// "player: download R/T bytes (P%)" at most twice a second of wall time.
//
// Frame capture: with --capture DIR the frames named by --capture-frames (default: the last frame of
// the run) are drawn by the engine's rasteriser at the --screen size and written as
// DIR/frame-NNNNNN.png (N = the frame number), each through a temporary name and a rename. Only the
// captured frames are drawn. Until the scripts call AppMgr.OnGameInited() the boot screen covers
// everything; a frame captured then gets a warning that says so.
//
// Built-in scenes: --scene hud-test adds the HUD test scene (its four buttons and cube actors, on the
// demo content's HUD settings, atlases and font) once Main returned; --press FRAME:BUTTON presses
// one of its buttons (1 to 4, or the button's label) before that frame of the scene (1 is the first
// frame after it started), as a tap would; --scene-capture N[,N...] captures frames of the scene
// (DIR/scene-NNNNNN.png). The scene runs until the run ends (the demo's scripts quit on their own).
//
// Exit codes: 0 clean quit (scripts quit, frame limit after Main, stop request after Main), 1 boot
// failure (update failure or prompt, manifest error, script error in Main.lua/Main, no Main function,
// data folder in use) and, with --strict, a script error after Main; 2 bad options (also content that
// is not packed, an unusable data folder); 3 frame limit reached before Main; 4 a captured frame could
// not be written; 128+N stopped by signal N (SIGINT 130, SIGTERM 143) before Main returned.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/Application.h"

namespace emberlyn::tools {

struct PlayerOptions {
  std::string content;  // content host URL, or a folder made by `emberlyn pack`; empty: the demo
  std::string data;     // data folder; empty: DefaultDataFolder()
  std::string server;   // game server "HOST:PORT" (socket) or "http(s)://..." ; empty: in-process test server
  int frames = 0;       // stop after this many frames; 0: no limit
  int fps = 60;
  bool fast = false;    // deterministic clock, frames as fast as possible
  bool strict = false;  // a script error after Main makes the exit code 1
  engine::NetworkReachability reachability = engine::NetworkReachability::ReachableViaLocalAreaNetwork;
  int screenWidth = 1280;
  int screenHeight = 720;
  std::string capture;             // folder for captured frames; empty: no capture
  std::vector<int> captureFrames;  // frame numbers, ascending; empty: the last frame
  std::string scene;               // a built-in scene started once Main returned ("hud-test"); empty: none
  struct Press {
    int frame = 0;   // frame of the scene (1: its first) the press is injected before
    int button = 0;  // 0-based button of the scene
  };
  std::vector<Press> presses;      // ascending by frame
  std::vector<int> sceneCaptures;  // frames of the scene to capture (needs capture), ascending

  // Not on the command line (tests, benchmark).
  std::string demoSource;      // empty: the source tree's demo/
  std::string demoContent;     // empty: DefaultDemoContent()
  bool quitAfterMain = false;  // quit in order as soon as Main returned
  bool quiet = false;          // no log on stdout (the summary still counts)
};

// Parses `run` options; argv[0] is the command name. False with a message on a bad option.
bool ParseRunOptions(int argc, char** argv, PlayerOptions& out, std::string& error);
const char* RunUsage();
// A data folder the player can use: a folder (made when missing) that is writable. False with a message.
bool CheckDataFolder(const std::string& data, std::string& error);

// Default folders: below the build folder when it exists, else below the user's data directory.
std::string DefaultDataFolder();
std::string DefaultDemoContent();
std::string DefaultDemoSource();

struct DemoPackResult {
  bool ok = false;
  bool packed = false;  // false: the packed content was up to date
  int version = 0;
  std::string error;
};
// Packs src into out when out holds no content, older content than src, or a version below
// `installed` (what the data folder has installed, 0 for nothing); a new pack takes the version after
// both, so the data folder updates to it rather than refusing it as older.
DemoPackResult EnsureDemoContent(const std::string& src, const std::string& out, int32_t installed = 0);

struct PlayerResult {
  int exitCode = 0;
  std::string reason;
  int frames = 0;
  int downloaded = 0;  // files the update downloaded
  int64_t downloadedBytes = 0;
  std::vector<std::string> downloadedFiles;
  double secondsToMain = -1;  // from the start of Run to the return of Main; < 0: never
  int startAppFrame = 0;
  int scriptEngineFrame = 0;
  int mainFrame = 0;
};

class Player {
 public:
  explicit Player(PlayerOptions options);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  PlayerResult Run();

  // Async-signal-safe: the running player quits in order before its next frame.
  static void RequestStop(int signal);
  // SIGINT and SIGTERM call RequestStop; a second signal ends the process at once.
  static void InstallSignalHandlers();

 private:
  struct State;
  PlayerOptions options_;
};

}  // namespace emberlyn::tools
