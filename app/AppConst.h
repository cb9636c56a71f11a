#pragma once
// Application constants and the paths derived from the engine's folders. Derived values are computed
// on first use from engine::Application's platform and folders; Reload() computes them again (tests,
// or after the player set its folders). Static texts are writable (the scripts may overwrite them);
// overwriting one does not change the values derived earlier.
//
// Deployment settings (environment at first use, else the built-in default):
//   EMBERLYN_RES_OSS     content host base address (https, ends in "/")
//   EMBERLYN_RES_BUCKET  object-storage bucket of the content host
#include <string>

namespace emberlyn {

class AppConst {
 public:
  static constexpr const char* AppName = "Emberlyn";
  static constexpr const char* AppPrefix = "Emberlyn_";
  static constexpr int EventMaxTime = 20;
  static constexpr bool IsSdkPackage = true;
  static constexpr const char* AssetBundleFolderName = "asset";
  static constexpr const char* LuaBundleFolderName = "lua";
  static constexpr const char* ManifestAssetName = "AssetBundleManifest";
  static constexpr const char* AssetBundle_ExtName = ".content";
  static constexpr const char* ShareBundlePrefix = "shareBundle";
  static constexpr const char* StreamDir = "StreamingAssets";
  static constexpr const char* WindowsUrlProfix = "windowsRelease/";
  static constexpr const char* IosUrlProfix = "iosRelease/";
  static constexpr const char* AndroidUrlProfix = "androidRelease/";
  static constexpr const char* EditorMenuPathName = "Framework_Tool/";

  // Read-only properties.
  static std::string DataPath();
  static std::string AppContentPath();
  static std::string ResoureceUrl();  // AndroidResoureceUrl
  static bool NoHotFix() { return false; }
  static const std::string& ResOSS();
  static const std::string& ResourceBucketName();

  // Read-write properties.
  static bool LuaByteMode();  // stored setting "LuaByteMode" == 1
  static void SetLuaByteMode(bool on);
  static bool DebugMode() { return false; }
  static void SetDebugMode(bool) {}
  static bool OpenLuaProfiler() { return false; }
  static void SetOpenLuaProfiler(bool) {}

  // Static values (read and write).
  static inline bool UpdateMode = false;
  static inline bool LuaBundleMode = true;
  static inline std::string LuaBytesDir = "LuaBytes/";
  static inline std::string LuaVersionDir = "LuaVersions/";
  static inline std::string LuaAssetProfix = "lua.bytes";
  static inline std::string ManifestBundleName = "asset";
  static inline std::string ShaderBundleName = "AllCustomShaders";
  static inline std::string VersionFileName = "files.txt";
  static inline std::string UpdateVersionFileName = "version.txt";
  static inline std::string PlatformFileName = "platform.txt";

  // Derived static texts, computed on first use (writable through the references).
  static std::string& AssetBundlePath();
  static std::string& LuaBundlePath();
  static std::string& AssetManifestFile();
  static std::string& StreamingBundlePath();
  static std::string& AndroidStreamingBundlePath();
  static std::string& VersionFilePath();
  static std::string& UpdateVersionFilePath();
  static std::string& PlatformFilePath();
  static std::string& WindowsResoureceUrl();
  static std::string& IOSResoureceUrl();
  static std::string& AndroidResoureceUrl();

  // Build-time folders.
  static std::string& CurProjectDir();
  static std::string& TemplatePath();
  static std::string& ScenePath();
  static std::string& SoloAssetsPath();
  static std::string& SeparateAssetsPath();
  static std::string& PackAssetsPath();
  static std::string& AltasPath();
  static std::string& ModelFilePath();
  static std::string& TiledSetPath();
  static std::string& TextFontPath();
  static std::string& BindingPath();
  static std::string& EditorConfigPath();
  static std::string& AnimaInfoFile();
  static std::string& UploadPath_Windows();
  static std::string& UploadPath_Android();
  static std::string& UploadPath_IOS();
  static std::string& UploadPath_MacOs();
  static std::string& LuaUploadPath_Windows();
  static std::string& LuaUploadPath_Android();
  static std::string& LuaUploadPath_IOS();
  static std::string& LuaUploadPath_MacOs();
  static std::string& AssetUploadPath_Windows();
  static std::string& AssetUploadPath_Android();
  static std::string& AssetUploadPath_IOS();
  static std::string& AssetUploadPath_MacOs();

  // Computes every derived value again from the engine's current platform and folders.
  static void Reload();
};

// Path settings read by the Lua binding layer.
class LuaConst {
 public:
  static std::string& luaDir();
  static std::string& bindingLuaDir();
  static inline std::string osDir = "Android";
  static std::string& luaResDir();
  static std::string& zbsDir();
  static inline bool openLuaSocket = true;
  static inline bool openLuaDebugger = false;
  static void Reload();
};

// The settings the built-in login actions send.
class GameSetting {
 public:
  static GameSetting& Instance();

  std::string Pid;       // null reads as empty
  std::string Password;  // never logged
  int MobileType = 1;
  std::string DeviceID = "00-E1-4C-36-F5-C8";
  int ScreenX = 860;
  int ScreenY = 460;
  std::string RetailID = "0000";
  int GameID = 1;
  int ServerID = 1;
  std::string ClientAppVersion = "1.0";
  std::string RoleName;

  // The 8-character password key: a deployment setting ($EMBERLYN_CLIENT_PASSWORD_KEY at first use,
  // else the built-in default). Never logged or shown.
  const std::string& ClientPasswordKey() const { return clientPasswordKey_; }
  void SetClientPasswordKey(std::string key) { clientPasswordKey_ = std::move(key); }
  static constexpr const char* DefaultClientPasswordKey = "Emb3r!yn";

  // Back to defaults (tests).
  static void ResetForTests();

 private:
  GameSetting();
  std::string clientPasswordKey_;
};

}  // namespace emberlyn
