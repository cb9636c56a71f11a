// Every AppConst member for the scripts: constants read-only, static texts and switches
// read-write, properties as they are (DebugMode and OpenLuaProfiler ignore writes).
#include "app/AppBindings.h"
#include "app/AppConst.h"
#include "binder/Binder.h"

namespace emberlyn {

namespace {
using Builder = lua::ClassBuilder<AppConst>;
using TextRef = std::string& (*)();

Builder& Text(Builder& c, const char* name, TextRef ref) {
  return c.StaticProperty(
      name, [ref] { return ref(); }, [ref](const std::string& v) { ref() = v; });
}
}  // namespace

void RegisterAppConstBindings(lua::Binder& b) {
  Builder c = b.Class<AppConst>("AppConst")
                  .About(
                      "The application's constants and the folders and addresses derived from the platform, computed "
                      "on first use. Scripts can read them all and overwrite most texts; overwriting one does not "
                      "change the values derived from it earlier.")
                  .About(
                      "The application's constants and the folders and addresses derived from the platform, computed "
                      "on first use. Scripts can read them all and overwrite most texts; overwriting one does not "
                      "change the values derived from it earlier.");
  struct NamedText {
    const char* name;
    const char* value;
    const char* doc;
  };
  const NamedText constants[] = {
      {"AppName", AppConst::AppName, "\"Emberlyn\", the application's name."},
      {"AppPrefix", AppConst::AppPrefix, "\"Emberlyn_\", the prefix of the app's own keys and names."},
      {"AssetBundleFolderName", AppConst::AssetBundleFolderName, "\"asset\", the folder name of asset bundles."},
      {"LuaBundleFolderName", AppConst::LuaBundleFolderName, "\"lua\", the folder name of Lua bundles."},
      {"ManifestAssetName", AppConst::ManifestAssetName,
       "\"AssetBundleManifest\", the name of the bundle manifest asset."},
      {"AssetBundle_ExtName", AppConst::AssetBundle_ExtName, "\".content\", the file ending of bundles."},
      {"ShareBundlePrefix", AppConst::ShareBundlePrefix, "\"shareBundle\", the name prefix of shared bundles."},
      {"StreamDir", AppConst::StreamDir, "\"StreamingAssets\", the name of the packaged content folder."},
      {"WindowsUrlProfix", AppConst::WindowsUrlProfix, "\"windowsRelease/\", the Windows folder on the content host."},
      {"IosUrlProfix", AppConst::IosUrlProfix, "\"iosRelease/\", the iOS folder on the content host."},
      {"AndroidUrlProfix", AppConst::AndroidUrlProfix, "\"androidRelease/\", the Android folder on the content host."},
      {"EditorMenuPathName", AppConst::EditorMenuPathName, "\"Framework_Tool/\", a build-tool menu name."},
  };
  for (const auto& [name, value, doc] : constants) c.Constant(name, std::string(value)).Doc(doc);
  c.Constant("EventMaxTime", AppConst::EventMaxTime)
      .Doc("20: the milliseconds one event-dispatch call may take.")
      .Constant("IsSdkPackage", AppConst::IsSdkPackage)
      .Doc("true: the app is built with the publishing SDK.")
      .StaticProperty("DataPath", &AppConst::DataPath)
      .Doc(
          "The app's writable data folder: on phones the persistent data folder + \"/emberlyn/\", in the desktop "
          "editors the data folder + \"/StreamingAssets/\", elsewhere \"c:/emberlyn/\".")
      .StaticProperty("AppContentPath", &AppConst::AppContentPath)
      .Doc(
          "The app's read-only content folder: on Android a \"jar:file://\" address into the app's assets, on iOS the "
          "data folder + \"/Raw/\", elsewhere the streaming folder + \"/\".")
      .StaticProperty("ResoureceUrl", &AppConst::ResoureceUrl)
      .Doc("The content host's address used by this app: the same as `AndroidResoureceUrl`.")
      .StaticProperty("NoHotFix", &AppConst::NoHotFix)
      .Doc("Always false: hot updates are allowed.")
      .StaticProperty("ResOSS", [] { return AppConst::ResOSS(); })
      .Doc("The content host's base address, ending with \"/\" (set by the deployment).")
      .StaticProperty("ResourceBucketName", [] { return AppConst::ResourceBucketName(); })
      .Doc("The content host's storage bucket name (set by the deployment).")
      .StaticProperty("LuaByteMode", &AppConst::LuaByteMode, &AppConst::SetLuaByteMode)
      .Doc("A stored switch (the setting \"LuaByteMode\" is 1); the framework does not read it, writing stores it.")
      .StaticProperty("DebugMode", &AppConst::DebugMode, &AppConst::SetDebugMode)
      .Doc("Always false; writes are ignored.")
      .StaticProperty("OpenLuaProfiler", &AppConst::OpenLuaProfiler, &AppConst::SetOpenLuaProfiler)
      .Doc("Always false; writes are ignored.")
      .StaticField("UpdateMode", &AppConst::UpdateMode)
      .Doc("A switch kept for the scripts (default false).")
      .StaticField("LuaBundleMode", &AppConst::LuaBundleMode)
      .Doc("Whether Lua scripts are loaded from bundles (default true).")
      .StaticField("LuaBytesDir", &AppConst::LuaBytesDir)
      .Doc("The folder name of the packed Lua scripts (default \"LuaBytes/\").")
      .StaticField("LuaVersionDir", &AppConst::LuaVersionDir)
      .Doc("The folder name of the Lua version files (default \"LuaVersions/\").")
      .StaticField("LuaAssetProfix", &AppConst::LuaAssetProfix)
      .Doc("The file ending of packed Lua scripts (default \"lua.bytes\").")
      .StaticField("ManifestBundleName", &AppConst::ManifestBundleName)
      .Doc("The name of the manifest's bundle (default \"asset\").")
      .StaticField("ShaderBundleName", &AppConst::ShaderBundleName)
      .Doc("The name of the shader bundle (default \"AllCustomShaders\").")
      .StaticField("VersionFileName", &AppConst::VersionFileName)
      .Doc("The name of the file list (default \"files.txt\").")
      .StaticField("UpdateVersionFileName", &AppConst::UpdateVersionFileName)
      .Doc("The name of the update version file (default \"version.txt\").")
      .StaticField("PlatformFileName", &AppConst::PlatformFileName)
      .Doc("The name of the platform file (default \"platform.txt\").");
  struct NamedRef {
    const char* name;
    TextRef ref;
    const char* doc;
  };
  const NamedRef texts[] = {
      {"AssetBundlePath", &AppConst::AssetBundlePath,
       "The folder of downloaded asset bundles: `DataPath` + \"asset\"."},
      {"LuaBundlePath", &AppConst::LuaBundlePath, "The folder of downloaded Lua bundles: `DataPath` + \"lua\"."},
      {"AssetManifestFile", &AppConst::AssetManifestFile,
       "The downloaded asset manifest file: `AssetBundlePath` + \"/asset\"."},
      {"StreamingBundlePath", &AppConst::StreamingBundlePath,
       "The packaged bundle folder: the streaming folder + \"/asset/\"."},
      {"AndroidStreamingBundlePath", &AppConst::AndroidStreamingBundlePath,
       "The packaged bundle folder inside an Android app (the data folder + \"!assets/asset/\")."},
      {"VersionFilePath", &AppConst::VersionFilePath,
       "The file list in the data folder: `DataPath` + `VersionFileName`."},
      {"UpdateVersionFilePath", &AppConst::UpdateVersionFilePath,
       "The update version file in the data folder: `DataPath` + `UpdateVersionFileName`."},
      {"PlatformFilePath", &AppConst::PlatformFilePath,
       "The platform file in the data folder: `DataPath` + `PlatformFileName`."},
      {"WindowsResoureceUrl", &AppConst::WindowsResoureceUrl,
       "The content host's address for Windows builds: `ResOSS` + \"windowsRelease/\"."},
      {"IOSResoureceUrl", &AppConst::IOSResoureceUrl,
       "The content host's address for iOS builds: `ResOSS` + \"iosRelease/\"."},
      {"AndroidResoureceUrl", &AppConst::AndroidResoureceUrl,
       "The content host's address for Android builds: `ResOSS` + \"androidRelease/\"."},
      {"CurProjectDir", &AppConst::CurProjectDir, "The process's current folder, ending with \"/\"."},
      {"TemplatePath", &AppConst::TemplatePath, "The build-time folder of template sources; unused on the device."},
      {"ScenePath", &AppConst::ScenePath, "The build-time folder of scene sources; unused on the device."},
      {"SoloAssetsPath", &AppConst::SoloAssetsPath,
       "The build-time folder of assets packed one per bundle; unused on the device."},
      {"SeparateAssetsPath", &AppConst::SeparateAssetsPath,
       "The build-time folder of separately packed assets; unused on the device."},
      {"PackAssetsPath", &AppConst::PackAssetsPath,
       "The build-time folder of packed asset sources; unused on the device."},
      {"AltasPath", &AppConst::AltasPath,
       "The build-time folder of atlas sources (the data folder + \"/RefAssets/Atlas/\"); unused on the device."},
      {"ModelFilePath", &AppConst::ModelFilePath, "The build-time folder of model sources; unused on the device."},
      {"TiledSetPath", &AppConst::TiledSetPath, "The build-time folder of tile-set sources; unused on the device."},
      {"TextFontPath", &AppConst::TextFontPath, "The build-time folder of font sources; unused on the device."},
      {"BindingPath", &AppConst::BindingPath, "The build-time folder of binding sources; unused on the device."},
      {"EditorConfigPath", &AppConst::EditorConfigPath,
       "The build-time folder of editor settings; unused on the device."},
      {"AnimaInfoFile", &AppConst::AnimaInfoFile,
       "The build-time animation info file (`EditorConfigPath` + \"AnimaInfo.Json\"); unused on the device."},
      {"UploadPath_Windows", &AppConst::UploadPath_Windows,
       "The build-time upload folder for Windows; unused on the device."},
      {"UploadPath_Android", &AppConst::UploadPath_Android,
       "The build-time upload folder for Android; unused on the device."},
      {"UploadPath_IOS", &AppConst::UploadPath_IOS, "The build-time upload folder for iOS; unused on the device."},
      {"UploadPath_MacOs", &AppConst::UploadPath_MacOs,
       "The build-time upload folder for macOS; unused on the device."},
      {"LuaUploadPath_Windows", &AppConst::LuaUploadPath_Windows,
       "The build-time upload folder of Windows Lua bundles; unused on the device."},
      {"LuaUploadPath_Android", &AppConst::LuaUploadPath_Android,
       "The build-time upload folder of Android Lua bundles; unused on the device."},
      {"LuaUploadPath_IOS", &AppConst::LuaUploadPath_IOS,
       "The build-time upload folder of iOS Lua bundles; unused on the device."},
      {"LuaUploadPath_MacOs", &AppConst::LuaUploadPath_MacOs,
       "The build-time upload folder of macOS Lua bundles; unused on the device."},
      {"AssetUploadPath_Windows", &AppConst::AssetUploadPath_Windows,
       "The build-time upload folder of Windows asset bundles; unused on the device."},
      {"AssetUploadPath_Android", &AppConst::AssetUploadPath_Android,
       "The build-time upload folder of Android asset bundles; unused on the device."},
      {"AssetUploadPath_IOS", &AppConst::AssetUploadPath_IOS,
       "The build-time upload folder of iOS asset bundles; unused on the device."},
      {"AssetUploadPath_MacOs", &AppConst::AssetUploadPath_MacOs,
       "The build-time upload folder of macOS asset bundles; unused on the device."},
  };
  for (const auto& [name, ref, doc] : texts) Text(c, name, ref).Doc(doc);
}

// Single entry point for the application's bindings. A new group has to be declared in
// AppBindings.h and called here to be included. The first call also installs a close handler on
// the binder, which removes the listeners scripts added.
void RegisterAppBindings(lua::Binder& b) {
  RegisterAppBehaviourBindings(b);
  RegisterAppMgrBindings(b);
  RegisterAppConstBindings(b);
  RegisterLogUtilsBindings(b);
  RegisterUtilsBindings(b);
}

}  // namespace emberlyn
