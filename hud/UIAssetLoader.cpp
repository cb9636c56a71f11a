#include "hud/UIAssetLoader.h"

#include "engine/assets/Template.h"
#include "engine/core/Log.h"
#include "update/Assets.h"
#include "engine/core/Engine.h"

namespace emberlyn {

std::string UIAssetLoader::FontTemplatePath;
std::string UIAssetLoader::SettingTemplatePath;
std::unordered_map<std::string, engine::Handle<UIFont>> UIAssetLoader::s_FontList;

engine::GameObject* UIAssetLoader::Instantiate(const std::string& path) {
  if (path.empty()) return nullptr;
  UIFont::RegisterTemplateComponent();
  auto req = vorn::Assets::LoadAsset(path, engine::AssetType::Of<engine::Template>());
  if (!req) return nullptr;
  auto tpl = engine::AssetCast<engine::Template>(req->asset);
  if (!req->error().empty() || !tpl) {
    vorn::Assets::UnloadAsset(req);
    return nullptr;
  }
  engine::GameObject* go = tpl->Instantiate();
  if (!go) {
    vorn::Assets::UnloadAsset(req);
    return nullptr;
  }
  go->AddComponent<vorn::RefCounter>()->SetAsset(req);
  return go;
}

UIFont* UIAssetLoader::LoadFont() {
  const std::string path = FontTemplatePath;
  if (auto it = s_FontList.find(path); it != s_FontList.end()) {
    if (it->second && !it->second->destroyRequested()) return it->second.get();
    s_FontList.erase(it);
  }
  engine::GameObject* go = Instantiate(path);
  if (!go) return nullptr;
  UIFont* font = go->GetComponent<UIFont>();
  if (!font) {
    engine::Debug::LogError("UIAssetLoader: " + path + " holds no UIFont");
    return nullptr;
  }
  s_FontList[path] = font;
  return font;
}

engine::GameObject* UIAssetLoader::LoadSetting() { return Instantiate(SettingTemplatePath); }

void UIAssetLoader::ResetForTests() {
  FontTemplatePath.clear();
  SettingTemplatePath.clear();
  s_FontList.clear();
}

namespace {
const engine::ResetRegistration kReset(engine::Engine::ResetOrder::Hud, "UIAssetLoader", &UIAssetLoader::ResetForTests);
}  // namespace

}  // namespace emberlyn
