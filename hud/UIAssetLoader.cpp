/*
 * Turns stored templates into live scene objects and keeps one live font for each path. Both
 * loaders go through `Instantiate`, which ties the asset request to the new object, so releasing
 * the asset follows the object's life. The two static paths have to be set before loading; with an
 * empty path the loaders return none.
 */
#include "hud/UIAssetLoader.h"

#include "engine/assets/Template.h"
#include "engine/core/Log.h"
#include "resources/Assets.h"
#include "engine/core/Engine.h"

namespace emberlyn {

std::string UIAssetLoader::FontTemplatePath;
std::string UIAssetLoader::SettingTemplatePath;
std::unordered_map<std::string, engine::Handle<UIFont>> UIAssetLoader::s_FontList;

engine::GameObject* UIAssetLoader::Instantiate(const std::string& path) {
  if (path.empty()) return nullptr;
  // Has to come before the template is instantiated, or its "UIFont" component data would have no
  // builder.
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
  // From here the instance owns the request; the failure exits above had to release it themselves.
  go->AddComponent<vorn::RefCounter>()->SetAsset(req);
  return go;
}

UIFont* UIAssetLoader::LoadFont() {
  const std::string path = FontTemplatePath;
  if (auto it = s_FontList.find(path); it != s_FontList.end()) {
    // The handle empties when the font dies, and a font awaiting destruction counts as dead too;
    // either way the stale entry is dropped and a new instance made.
    if (it->second && !it->second->destroyRequested()) return it->second.get();
    s_FontList.erase(it);
  }
  engine::GameObject* go = Instantiate(path);
  if (!go) return nullptr;
  UIFont* font = go->GetComponent<UIFont>();
  if (!font) {
    engine::Debug::LogError("UIAssetLoader: " + path + " holds no UIFont");
    engine::Object::DestroyImmediate(go);  // and its reference to the template with it
    return nullptr;
  }
  // Cached on success only, so a failed load is tried again at the next call.
  s_FontList[path] = font;
  return font;
}

engine::GameObject* UIAssetLoader::LoadSetting() { return Instantiate(SettingTemplatePath); }

std::string UIAssetLoader::TemplateProblem(const std::string& path, const std::string& componentType) {
  if (path.empty()) return "no path given";
  auto req = vorn::Assets::LoadAsset(path, engine::AssetType::Of<engine::Template>());
  std::string why;
  auto tpl = req ? engine::AssetCast<engine::Template>(req->asset) : nullptr;
  if (!req || !req->error().empty() || !tpl) {
    // The loader's own error text is added when there is one; otherwise the reason stays general.
    why = "does not load" + (req && !req->error().empty() ? " (" + req->error() + ")" : std::string());
  } else if (!tpl->root().FindComponent(componentType)) {
    why = "holds no " + componentType;
  }
  vorn::Assets::UnloadAsset(req);
  return why;
}

void UIAssetLoader::ResetForTests() {
  FontTemplatePath.clear();
  SettingTemplatePath.clear();
  s_FontList.clear();
}

namespace {
const engine::ResetRegistration kReset(engine::Engine::ResetOrder::Hud, "UIAssetLoader", &UIAssetLoader::ResetForTests);
}  // namespace

}  // namespace emberlyn
