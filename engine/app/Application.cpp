/*
 * Holds the application, screen, device and key state in process-wide storage that callers set.
 * The quit flag, platform, reachability and URL list are read and written under one mutex, while
 * the folder, version and identifier getters hand out references without it. Keys move through
 * sets: an injected key waits in pending, BeginFrame makes it down and EndFrame clears it, while
 * held keys live apart from that cycle. A frame therefore needs BeginFrame before its key queries
 * and EndFrame after them.
 */
#include "engine/app/Application.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>

namespace engine {
namespace {
// An empty EMBERLYN_DATA_DIR counts as unset. The fallback is made absolute, so a later change of
// working directory does not move the folder; if that fails, the relative name is used.
std::string DefaultFolder() {
  if (const char* env = std::getenv("EMBERLYN_DATA_DIR"); env && *env) return env;
  std::error_code ec;
  auto p = std::filesystem::absolute("EmberlynData", ec);
  return ec ? std::string("EmberlynData") : p.string();
}
struct AppState {
  std::mutex mu;
  bool quit = false;
  RuntimePlatform platform = RuntimePlatform::Android;
  std::string dataPath, persistentPath, streamingPath, cachePath;
  std::string version = "1.0.0";
  std::string identifier = "com.emberlyn.client";
  NetworkReachability reach = NetworkReachability::ReachableViaLocalAreaNetwork;
  std::vector<std::string> urls;
};
AppState& S() {
  // Never deleted, so the state and the references handed out from it remain usable while other
  // statics are destroyed at exit.
  static AppState* s = [] {
    auto* st = new AppState();
    std::string root = DefaultFolder();
    st->dataPath = root + "/data";
    st->persistentPath = root + "/persistent";
    st->streamingPath = root + "/data/StreamingAssets";
    st->cachePath = root + "/cache";
    return st;
  }();
  return *s;
}

struct InputState {
  std::mutex mu;
  std::set<KeyCode> pending, down, held;
};
InputState& I() {
  static InputState s;
  return s;
}
}  // namespace

void Application::Quit() {
  std::lock_guard<std::mutex> g(S().mu);
  S().quit = true;
}
bool Application::quitRequested() {
  std::lock_guard<std::mutex> g(S().mu);
  return S().quit;
}
void Application::ClearQuitRequest() {
  std::lock_guard<std::mutex> g(S().mu);
  S().quit = false;
}
RuntimePlatform Application::platform() {
  std::lock_guard<std::mutex> g(S().mu);
  return S().platform;
}
void Application::SetPlatform(RuntimePlatform p) {
  std::lock_guard<std::mutex> g(S().mu);
  S().platform = p;
}
bool Application::isMobilePlatform() {
  // platform() takes and frees the mutex itself, so both comparisons work on one copied value.
  auto p = platform();
  return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
}
bool Application::isEditor() {
  auto p = platform();
  return p == RuntimePlatform::WindowsEditor || p == RuntimePlatform::OSXEditor || p == RuntimePlatform::LinuxEditor;
}

// Folder paths are set on the main thread (start-up, tests) and read anywhere; the returned references
// stay valid until the next set.
const std::string& Application::dataPath() { return S().dataPath; }
const std::string& Application::persistentDataPath() { return S().persistentPath; }
const std::string& Application::streamingAssetsPath() { return S().streamingPath; }
const std::string& Application::temporaryCachePath() { return S().cachePath; }
void Application::SetDataFolder(const std::string& folder) {
  // Works on a copy, since the caller may pass one of the path strings overwritten below. Trailing
  // slashes go, so /tmp/game// gives /tmp/game/data; a lone / is kept.
  std::string root = folder;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  S().dataPath = root + "/data";
  S().persistentPath = root + "/persistent";
  S().streamingPath = root + "/data/StreamingAssets";
  S().cachePath = root + "/cache";
}
void Application::SetDataPath(std::string p) { S().dataPath = std::move(p); }
void Application::SetPersistentDataPath(std::string p) { S().persistentPath = std::move(p); }
void Application::SetStreamingAssetsPath(std::string p) { S().streamingPath = std::move(p); }
void Application::SetTemporaryCachePath(std::string p) { S().cachePath = std::move(p); }
const std::string& Application::version() { return S().version; }
void Application::SetVersion(std::string v) { S().version = std::move(v); }
const std::string& Application::identifier() { return S().identifier; }
void Application::SetIdentifier(std::string id) { S().identifier = std::move(id); }

NetworkReachability Application::internetReachability() {
  std::lock_guard<std::mutex> g(S().mu);
  return S().reach;
}
void Application::SetInternetReachability(NetworkReachability r) {
  std::lock_guard<std::mutex> g(S().mu);
  S().reach = r;
}
void Application::OpenURL(const std::string& url) {
  std::lock_guard<std::mutex> g(S().mu);
  S().urls.push_back(url);
}
std::vector<std::string> Application::openedUrls() {
  std::lock_guard<std::mutex> g(S().mu);
  return S().urls;
}

void Application::Reset() {
  runInBackground = false;
  targetFrameRate = 60;
  {
    std::lock_guard<std::mutex> g(S().mu);
    S().quit = false;
    S().platform = RuntimePlatform::Android;
    S().version = "1.0.0";
    S().identifier = "com.emberlyn.client";
    S().reach = NetworkReachability::ReachableViaLocalAreaNetwork;
    S().urls.clear();
  }
  // Reads EMBERLYN_DATA_DIR again and replaces folders that were set one by one.
  SetDataFolder(DefaultFolder());
}

// These values repeat the initialisers in the header; change both together, so that a reset screen
// equals a fresh one.
void Screen::Reset() {
  sleepTimeout = SleepTimeout::SystemSetting;
  width = 1280;
  height = 720;
  dpi = 320;
}

void SystemInfo::Reset() {
  deviceUniqueIdentifier = "0123456789abcdef0123456789abcdef";
  deviceModel = "Emberlyn Headless";
  systemMemorySize = 4096;
  networkAddresses = {"127.0.0.1"};
  physicalAddresses = {"", "0242AC1E0A07"};
}

bool Input::GetKeyDown(KeyCode key) {
  std::lock_guard<std::mutex> g(I().mu);
  // Held keys do not count here: SetKeyHeld alone makes GetKey true but not GetKeyDown.
  return I().down.count(key) > 0;
}
bool Input::GetKey(KeyCode key) {
  std::lock_guard<std::mutex> g(I().mu);
  return I().down.count(key) > 0 || I().held.count(key) > 0;
}
void Input::InjectKeyDown(KeyCode key) {
  std::lock_guard<std::mutex> g(I().mu);
  // This is a set, so injecting a key twice before a frame gives one press.
  I().pending.insert(key);
}
void Input::SetKeyHeld(KeyCode key, bool held) {
  std::lock_guard<std::mutex> g(I().mu);
  if (held)
    I().held.insert(key);
  else
    I().held.erase(key);
}
void Input::BeginFrame() {
  std::lock_guard<std::mutex> g(I().mu);
  // After the swap, pending holds what was left in down, which is empty if EndFrame ran; clearing
  // it keeps old presses from returning next frame. Keys injected from here on wait for the next
  // BeginFrame.
  I().down.swap(I().pending);
  I().pending.clear();
}
void Input::EndFrame() {
  std::lock_guard<std::mutex> g(I().mu);
  I().down.clear();
}
void Input::Reset() {
  {
    std::lock_guard<std::mutex> g(I().mu);
    I().pending.clear();
    I().down.clear();
    I().held.clear();
  }
  acceleration = {0, 0, -1};
}

}  // namespace engine
