#pragma once
// The application and device as the framework sees them. All values are settable so tests can pose
// as any device; Engine::Reset puts them back to the defaults.
//
// Folders: the player is given one data folder (SetDataFolder). By default
//   dataPath()            = <data folder>/data
//   persistentDataPath()  = <data folder>/persistent
//   streamingAssetsPath() = <data folder>/data/StreamingAssets
//   temporaryCachePath()  = <data folder>/cache
// Each can be set on its own. The default data folder is $EMBERLYN_DATA_DIR, else ./EmberlynData.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Types.h"

namespace engine {

// Values as the engine numbers them.
enum class RuntimePlatform {
  OSXEditor = 0,
  OSXPlayer = 1,
  WindowsPlayer = 2,
  WindowsEditor = 7,
  IPhonePlayer = 8,
  Android = 11,
  LinuxPlayer = 13,
  LinuxEditor = 16,
  WebGLPlayer = 17,
};

enum class NetworkReachability {
  NotReachable = 0,
  ReachableViaCarrierDataNetwork = 1,
  ReachableViaLocalAreaNetwork = 2,
};

struct SleepTimeout {
  static constexpr int NeverSleep = -1;
  static constexpr int SystemSetting = -2;
};

class Application {
 public:
  static inline bool runInBackground = false;
  static inline int targetFrameRate = 60;

  // Asks the engine to quit at the end of the current frame.
  static void Quit();
  static bool quitRequested();
  static void ClearQuitRequest();

  static RuntimePlatform platform();
  static void SetPlatform(RuntimePlatform p);
  static bool isMobilePlatform();  // Android, iPhone
  static bool isEditor();          // the editor platforms

  static const std::string& dataPath();
  static const std::string& persistentDataPath();
  static const std::string& streamingAssetsPath();
  static const std::string& temporaryCachePath();
  static void SetDataFolder(const std::string& folder);  // resets the four folders below it
  static void SetDataPath(std::string p);
  static void SetPersistentDataPath(std::string p);
  static void SetStreamingAssetsPath(std::string p);
  static void SetTemporaryCachePath(std::string p);

  static const std::string& version();
  static void SetVersion(std::string v);
  static const std::string& identifier();
  static void SetIdentifier(std::string id);

  static NetworkReachability internetReachability();
  static void SetInternetReachability(NetworkReachability r);

  // Open-URL requests are recorded, never opened.
  static void OpenURL(const std::string& url);
  static std::vector<std::string> openedUrls();

  static void Reset();
};

class Screen {
 public:
  static inline int sleepTimeout = SleepTimeout::SystemSetting;
  static inline int width = 1280;
  static inline int height = 720;
  static inline float dpi = 320;
  static void Reset();
};

class SystemInfo {
 public:
  static inline std::string deviceUniqueIdentifier = "0123456789abcdef0123456789abcdef";
  static inline std::string deviceModel = "Emberlyn Headless";
  static inline int systemMemorySize = 4096;  // MB
  // Addresses of the device's network interfaces (for the device address), IPv4 text form.
  static inline std::vector<std::string> networkAddresses = {"127.0.0.1"};
  // Physical (hardware) address text of each network interface, in interface order; empty for an
  // interface without one (the loopback).
  static inline std::vector<std::string> physicalAddresses = {"", "0242AC1E0A07"};
  static void Reset();
};

enum class KeyCode {
  None = 0,
  Backspace = 8,
  Tab = 9,
  Return = 13,
  Escape = 27,
  Space = 32,
  Alpha0 = 48,
  Alpha1,
  Alpha2,
  Alpha3,
  Alpha4,
  Alpha5,
  Alpha6,
  Alpha7,
  Alpha8,
  Alpha9,
  A = 97,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Delete = 127,
  UpArrow = 273,
  DownArrow = 274,
  RightArrow = 275,
  LeftArrow = 276,
  F1 = 282,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Menu = 319,
};

class Input {
 public:
  // True during the frame in which the key went down.
  static bool GetKeyDown(KeyCode key);
  // True while the key is held.
  static bool GetKey(KeyCode key);
  // The key goes down at the start of the next frame (down for that one frame), and is released at
  // the end of it unless held with SetKeyHeld.
  static void InjectKeyDown(KeyCode key);
  static void SetKeyHeld(KeyCode key, bool held);
  static inline Vector3 acceleration{0, 0, -1};

  // Engine use: start and end of a frame.
  static void BeginFrame();
  static void EndFrame();
  static void Reset();
};

}  // namespace engine
