// Every AppConst member for the scripts: constants read-only, static texts and switches
// read-write, properties as they are (DebugMode and OpenLuaProfiler ignore writes).
#include "app/AppBindings.h"
#include "app/AppConst.h"
#include "binder/Binder.h"

namespace emberlyn {

namespace {
using Builder = lua::ClassBuilder<AppConst>;
using TextRef = std::string& (*)();

void Text(Builder& c, const char* name, TextRef ref) {
  c.StaticProperty(name, [ref] { return ref(); }, [ref](const std::string& v) { ref() = v; });
}
}  // namespace

void RegisterAppConstBindings(lua::Binder& b) {
  Builder c = b.Class<AppConst>("AppConst");
  const std::pair<const char*, const char*> constants[] = {
      {"AppName", AppConst::AppName},
      {"AppPrefix", AppConst::AppPrefix},
      {"AssetBundleFolderName", AppConst::AssetBundleFolderName},
      {"LuaBundleFolderName", AppConst::LuaBundleFolderName},
      {"ManifestAssetName", AppConst::ManifestAssetName},
      {"AssetBundle_ExtName", AppConst::AssetBundle_ExtName},
      {"ShareBundlePrefix", AppConst::ShareBundlePrefix},
      {"StreamDir", AppConst::StreamDir},
      {"WindowsUrlProfix", AppConst::WindowsUrlProfix},
      {"IosUrlProfix", AppConst::IosUrlProfix},
      {"AndroidUrlProfix", AppConst::AndroidUrlProfix},
      {"EditorMenuPathName", AppConst::EditorMenuPathName},
  };
  for (const auto& [name, value] : constants) c.Constant(name, std::string(value));
  c.Constant("EventMaxTime", AppConst::EventMaxTime)
      .Constant("IsSdkPackage", AppConst::IsSdkPackage)
      .StaticProperty("DataPath", &AppConst::DataPath)
      .StaticProperty("AppContentPath", &AppConst::AppContentPath)
      .StaticProperty("ResoureceUrl", &AppConst::ResoureceUrl)
      .StaticProperty("NoHotFix", &AppConst::NoHotFix)
      .StaticProperty("ResOSS", [] { return AppConst::ResOSS(); })
      .StaticProperty("ResourceBucketName", [] { return AppConst::ResourceBucketName(); })
      .StaticProperty("LuaByteMode", &AppConst::LuaByteMode, &AppConst::SetLuaByteMode)
      .StaticProperty("DebugMode", &AppConst::DebugMode, &AppConst::SetDebugMode)
      .StaticProperty("OpenLuaProfiler", &AppConst::OpenLuaProfiler, &AppConst::SetOpenLuaProfiler)
      .StaticField("UpdateMode", &AppConst::UpdateMode)
      .StaticField("LuaBundleMode", &AppConst::LuaBundleMode)
      .StaticField("LuaBytesDir", &AppConst::LuaBytesDir)
      .StaticField("LuaVersionDir", &AppConst::LuaVersionDir)
      .StaticField("LuaAssetProfix", &AppConst::LuaAssetProfix)
      .StaticField("ManifestBundleName", &AppConst::ManifestBundleName)
      .StaticField("ShaderBundleName", &AppConst::ShaderBundleName)
      .StaticField("VersionFileName", &AppConst::VersionFileName)
      .StaticField("UpdateVersionFileName", &AppConst::UpdateVersionFileName)
      .StaticField("PlatformFileName", &AppConst::PlatformFileName);
  const std::pair<const char*, TextRef> texts[] = {
      {"AssetBundlePath", &AppConst::AssetBundlePath},
      {"LuaBundlePath", &AppConst::LuaBundlePath},
      {"AssetManifestFile", &AppConst::AssetManifestFile},
      {"StreamingBundlePath", &AppConst::StreamingBundlePath},
      {"AndroidStreamingBundlePath", &AppConst::AndroidStreamingBundlePath},
      {"VersionFilePath", &AppConst::VersionFilePath},
      {"UpdateVersionFilePath", &AppConst::UpdateVersionFilePath},
      {"PlatformFilePath", &AppConst::PlatformFilePath},
      {"WindowsResoureceUrl", &AppConst::WindowsResoureceUrl},
      {"IOSResoureceUrl", &AppConst::IOSResoureceUrl},
      {"AndroidResoureceUrl", &AppConst::AndroidResoureceUrl},
      {"CurProjectDir", &AppConst::CurProjectDir},
      {"TemplatePath", &AppConst::TemplatePath},
      {"ScenePath", &AppConst::ScenePath},
      {"SoloAssetsPath", &AppConst::SoloAssetsPath},
      {"SeparateAssetsPath", &AppConst::SeparateAssetsPath},
      {"PackAssetsPath", &AppConst::PackAssetsPath},
      {"AltasPath", &AppConst::AltasPath},
      {"ModelFilePath", &AppConst::ModelFilePath},
      {"TiledSetPath", &AppConst::TiledSetPath},
      {"TextFontPath", &AppConst::TextFontPath},
      {"BindingPath", &AppConst::BindingPath},
      {"EditorConfigPath", &AppConst::EditorConfigPath},
      {"AnimaInfoFile", &AppConst::AnimaInfoFile},
      {"UploadPath_Windows", &AppConst::UploadPath_Windows},
      {"UploadPath_Android", &AppConst::UploadPath_Android},
      {"UploadPath_IOS", &AppConst::UploadPath_IOS},
      {"UploadPath_MacOs", &AppConst::UploadPath_MacOs},
      {"LuaUploadPath_Windows", &AppConst::LuaUploadPath_Windows},
      {"LuaUploadPath_Android", &AppConst::LuaUploadPath_Android},
      {"LuaUploadPath_IOS", &AppConst::LuaUploadPath_IOS},
      {"LuaUploadPath_MacOs", &AppConst::LuaUploadPath_MacOs},
      {"AssetUploadPath_Windows", &AppConst::AssetUploadPath_Windows},
      {"AssetUploadPath_Android", &AppConst::AssetUploadPath_Android},
      {"AssetUploadPath_IOS", &AppConst::AssetUploadPath_IOS},
      {"AssetUploadPath_MacOs", &AppConst::AssetUploadPath_MacOs},
  };
  for (const auto& [name, ref] : texts) Text(c, name, ref);
}

void RegisterAppBindings(lua::Binder& b) {
  RegisterAppBehaviourBindings(b);
  RegisterAppMgrBindings(b);
  RegisterAppConstBindings(b);
  RegisterLogUtilsBindings(b);
  RegisterUtilsBindings(b);
}

}  // namespace emberlyn
