#include "app/AppConst.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/app/Application.h"
#include "engine/app/PlayerPrefs.h"
#include "engine/text/TextUtils.h"
#include "engine/core/Engine.h"

namespace emberlyn {
namespace {
using engine::Application;
using engine::RuntimePlatform;

constexpr const char* kDefaultResOSS = "https://res.emberlyn.example/";
constexpr const char* kDefaultBucket = "emberlyn-res";

std::string Lower(std::string_view s) { return engine::AsciiLower(s); }

// A variable that is set but empty counts as unset and yields the default.
std::string Setting(const char* env, const char* def) {
  const char* v = std::getenv(env);
  return v && *v ? std::string(v) : std::string(def);
}

// Kept in one object so that Reload swaps all values together; texts overwritten through the
// accessors are lost with the old object.
struct Derived {
  std::string dataPath, appContentPath, resOSS, bucket;
  std::string assetBundlePath, luaBundlePath, assetManifestFile, streamingBundlePath, androidStreamingBundlePath;
  std::string versionFilePath, updateVersionFilePath, platformFilePath;
  std::string windowsUrl, iosUrl, androidUrl;
  std::string curProjectDir, templatePath, scenePath, soloAssetsPath, separateAssetsPath, packAssetsPath, altasPath,
      modelFilePath, tiledSetPath, textFontPath, bindingPath, editorConfigPath, animaInfoFile;
  std::string upWin, upAnd, upIos, upMac;
  std::string luaUpWin, luaUpAnd, luaUpIos, luaUpMac;
  std::string assetUpWin, assetUpAnd, assetUpIos, assetUpMac;
};

// Each branch ends in a slash, which Compute relies on when it appends file names. AppName
// "Emberlyn" is lowered, so on Android a persistent folder of /p gives /p/emberlyn/. Editors use
// the project's StreamingAssets directly, and every platform not listed, the Windows player
// included, gets c:/emberlyn/.
std::string ComputeDataPath() {
  std::string app = Lower(AppConst::AppName);
  switch (Application::platform()) {
    case RuntimePlatform::Android:
    case RuntimePlatform::IPhonePlayer:
      return Application::persistentDataPath() + "/" + app + "/";
    case RuntimePlatform::WindowsEditor:
    case RuntimePlatform::OSXEditor:
      return Application::dataPath() + "/StreamingAssets/";
    default:
      return "c:/" + app + "/";
  }
}

std::string ComputeContentPath() {
  switch (Application::platform()) {
    case RuntimePlatform::IPhonePlayer:
      return Application::dataPath() + "/Raw/";
    case RuntimePlatform::Android:
      return "jar:file://" + Application::dataPath() + "!/assets/";
    default:
      return Application::streamingAssetsPath() + "/";
  }
}

// Order matters: dataPath, resOSS and the folder strings are filled before the values built from
// them. VersionFileName and its two siblings are writable, so the file paths take whatever those
// hold at this moment.
std::unique_ptr<Derived> Compute() {
  auto d = std::make_unique<Derived>();
  d->dataPath = ComputeDataPath();
  d->appContentPath = ComputeContentPath();
  d->resOSS = Setting("EMBERLYN_RES_OSS", kDefaultResOSS);
  // The address suffixes carry no leading slash, so one is ensured here: host/res becomes
  // host/res/ and then host/res/androidRelease/.
  if (d->resOSS.empty() || d->resOSS.back() != '/') d->resOSS += '/';
  d->bucket = Setting("EMBERLYN_RES_BUCKET", kDefaultBucket);
  d->assetBundlePath = d->dataPath + "asset";
  d->luaBundlePath = d->dataPath + "lua";
  d->assetManifestFile = d->assetBundlePath + "/asset";
  d->streamingBundlePath = Application::streamingAssetsPath() + "/asset/";
  // Unlike appContentPath this has no jar prefix and no slash after the exclamation mark, so the
  // two are not interchangeable.
  d->androidStreamingBundlePath = Application::dataPath() + "!assets/asset/";
  d->versionFilePath = d->dataPath + AppConst::VersionFileName;
  d->updateVersionFilePath = d->dataPath + AppConst::UpdateVersionFileName;
  d->platformFilePath = d->dataPath + AppConst::PlatformFileName;
  d->windowsUrl = d->resOSS + AppConst::WindowsUrlProfix;
  d->iosUrl = d->resOSS + AppConst::IosUrlProfix;
  d->androidUrl = d->resOSS + AppConst::AndroidUrlProfix;

  // The error_code overload does not throw; on failure the path is empty and curProjectDir becomes
  // "/".
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  // Turns C:\work\game into C:/work/game, so that it joins with the forward slashes used
  // elsewhere.
  std::replace(cwd.begin(), cwd.end(), '\\', '/');
  d->curProjectDir = cwd + "/";
  const std::string& data = Application::dataPath();
  d->templatePath = data + "/Templates/";
  d->scenePath = data + "/Scenes/";
  d->soloAssetsPath = data + "/SoloAssets/";
  d->separateAssetsPath = data + "/SeparateAssets/";
  d->packAssetsPath = data + "/PackAssets/";
  d->altasPath = data + "/RefAssets/Atlas/";
  d->modelFilePath = data + "/RefAssets/Models/";
  d->tiledSetPath = data + "/RefAssets/TiledAssets/";
  d->textFontPath = data + "/RefAssets/Fonts/";
  d->bindingPath = data + "/Bindings/";
  d->editorConfigPath = data + "/EditorConfigs/";
  d->animaInfoFile = d->editorConfigPath + "AnimaInfo.Json";
  // Upload folders sit beside the data folder, not in it: /proj/Assets gives
  // /proj/Assets/../UploadFiles/Windows/. The ".." stays in the text, so compare such paths only
  // after normalising them.
  d->upWin = data + "/../UploadFiles/Windows/";
  d->upAnd = data + "/../UploadFiles/Andorid/";
  d->upIos = data + "/../UploadFiles/IOS/";
  d->upMac = data + "/../UploadFiles/MacOs/";
  d->luaUpWin = d->upWin + "lua";
  d->luaUpAnd = d->upAnd + "lua";
  d->luaUpIos = d->upIos + "lua";
  d->luaUpMac = d->upMac + "lua";
  d->assetUpWin = d->upWin + "asset";
  d->assetUpAnd = d->upAnd + "asset";
  d->assetUpIos = d->upIos + "asset";
  d->assetUpMac = d->upMac + "asset";
  return d;
}

// A function-local static exists from the first call on, so initialisers in other source files can
// use it whatever their order. It holds null until D() fills it.
std::unique_ptr<Derived>& Slot() {
  static std::unique_ptr<Derived> d;
  return d;
}
Derived& D() {
  auto& d = Slot();
  if (!d) d = Compute();
  return *d;
}
}  // namespace

std::string AppConst::DataPath() { return D().dataPath; }
std::string AppConst::AppContentPath() { return D().appContentPath; }
// Returns the Android address on every platform, and a write through AndroidResoureceUrl() shows
// up here as well.
std::string AppConst::ResoureceUrl() { return D().androidUrl; }
const std::string& AppConst::ResOSS() { return D().resOSS; }
const std::string& AppConst::ResourceBucketName() { return D().bucket; }

// Any stored number other than 1 reads as off.
bool AppConst::LuaByteMode() { return engine::PlayerPrefs::GetInt("LuaByteMode") == 1; }
void AppConst::SetLuaByteMode(bool on) { engine::PlayerPrefs::SetInt("LuaByteMode", on ? 1 : 0); }

// From here on the accessors hand out writable references. A write changes that one text only: a
// new AssetBundlePath does not move AssetManifestFile.
std::string& AppConst::AssetBundlePath() { return D().assetBundlePath; }
std::string& AppConst::LuaBundlePath() { return D().luaBundlePath; }
std::string& AppConst::AssetManifestFile() { return D().assetManifestFile; }
std::string& AppConst::StreamingBundlePath() { return D().streamingBundlePath; }
std::string& AppConst::AndroidStreamingBundlePath() { return D().androidStreamingBundlePath; }
std::string& AppConst::VersionFilePath() { return D().versionFilePath; }
std::string& AppConst::UpdateVersionFilePath() { return D().updateVersionFilePath; }
std::string& AppConst::PlatformFilePath() { return D().platformFilePath; }
std::string& AppConst::WindowsResoureceUrl() { return D().windowsUrl; }
std::string& AppConst::IOSResoureceUrl() { return D().iosUrl; }
std::string& AppConst::AndroidResoureceUrl() { return D().androidUrl; }
std::string& AppConst::CurProjectDir() { return D().curProjectDir; }
std::string& AppConst::TemplatePath() { return D().templatePath; }
std::string& AppConst::ScenePath() { return D().scenePath; }
std::string& AppConst::SoloAssetsPath() { return D().soloAssetsPath; }
std::string& AppConst::SeparateAssetsPath() { return D().separateAssetsPath; }
std::string& AppConst::PackAssetsPath() { return D().packAssetsPath; }
std::string& AppConst::AltasPath() { return D().altasPath; }
std::string& AppConst::ModelFilePath() { return D().modelFilePath; }
std::string& AppConst::TiledSetPath() { return D().tiledSetPath; }
std::string& AppConst::TextFontPath() { return D().textFontPath; }
std::string& AppConst::BindingPath() { return D().bindingPath; }
std::string& AppConst::EditorConfigPath() { return D().editorConfigPath; }
std::string& AppConst::AnimaInfoFile() { return D().animaInfoFile; }
std::string& AppConst::UploadPath_Windows() { return D().upWin; }
std::string& AppConst::UploadPath_Android() { return D().upAnd; }
std::string& AppConst::UploadPath_IOS() { return D().upIos; }
std::string& AppConst::UploadPath_MacOs() { return D().upMac; }
std::string& AppConst::LuaUploadPath_Windows() { return D().luaUpWin; }
std::string& AppConst::LuaUploadPath_Android() { return D().luaUpAnd; }
std::string& AppConst::LuaUploadPath_IOS() { return D().luaUpIos; }
std::string& AppConst::LuaUploadPath_MacOs() { return D().luaUpMac; }
std::string& AppConst::AssetUploadPath_Windows() { return D().assetUpWin; }
std::string& AppConst::AssetUploadPath_Android() { return D().assetUpAnd; }
std::string& AppConst::AssetUploadPath_IOS() { return D().assetUpIos; }
std::string& AppConst::AssetUploadPath_MacOs() { return D().assetUpMac; }

void AppConst::Reload() {
  // The new values are complete before the old object is released, so an exception in Compute
  // leaves the old ones in place.
  Slot() = Compute();
  LuaConst::Reload();
}

// LuaConst
namespace {
struct LuaPaths {
  std::string luaDir, bindingLuaDir, luaResDir, zbsDir;
};
std::unique_ptr<LuaPaths>& LuaSlot() {
  static std::unique_ptr<LuaPaths> p;
  return p;
}
// osDir is read only when the slot is filled, so changing it later needs a Reload. With a
// persistent folder of /p and osDir "Android", luaResDir is /p/Android/Lua, without a closing
// slash, and zbsDir is /p/Android/Lua/mobdebug/.
LuaPaths& L() {
  auto& p = LuaSlot();
  if (!p) {
    p = std::make_unique<LuaPaths>();
    p->luaDir = Application::dataPath() + "/Codes/LuaScripts/";
    p->bindingLuaDir = p->luaDir + "Binding/";
    p->luaResDir = Application::persistentDataPath() + "/" + LuaConst::osDir + "/Lua";
    p->zbsDir = p->luaResDir + "/mobdebug/";
  }
  return *p;
}
}  // namespace

std::string& LuaConst::luaDir() { return L().luaDir; }
std::string& LuaConst::bindingLuaDir() { return L().bindingLuaDir; }
std::string& LuaConst::luaResDir() { return L().luaResDir; }
std::string& LuaConst::zbsDir() { return L().zbsDir; }
// Only empties the slot; the next accessor call computes the paths again.
void LuaConst::Reload() { LuaSlot().reset(); }

// GameSetting
namespace {
std::unique_ptr<GameSetting>& SettingSlot() {
  static std::unique_ptr<GameSetting> s;
  return s;
}
}  // namespace

GameSetting::GameSetting() : clientPasswordKey_(Setting("EMBERLYN_CLIENT_PASSWORD_KEY", DefaultClientPasswordKey)) {}

GameSetting& GameSetting::Instance() {
  auto& s = SettingSlot();
  // Uses new because the constructor is private and std::make_unique could not call it.
  if (!s) s.reset(new GameSetting());
  return *s;
}

// The next Instance() call builds a fresh object and reads the environment again.
void GameSetting::ResetForTests() { SettingSlot().reset(); }

namespace {
// The paths are computed again on first use, from the folders the new world sets.
const engine::ResetRegistration kResetAppConst(engine::Engine::ResetOrder::App, "AppConst", [] {
  Slot().reset();
  LuaConst::Reload();
});
const engine::ResetRegistration kResetGameSetting(engine::Engine::ResetOrder::App, "GameSetting",
                                                  &GameSetting::ResetForTests);
}  // namespace

}  // namespace emberlyn
