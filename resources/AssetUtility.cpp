/*
 * Pulls one asset out of a loaded bundle. LoadText and LoadBinText copy the data and then unload
 * the bundle, so they use it up, while LoadTexture leaves it loaded for the caller.
 */
#include "resources/AssetUtility.h"

namespace emberlyn {
namespace {

// The main asset wins if it is a text asset; otherwise only the first asset name is tried.
std::shared_ptr<engine::TextAsset> TextOf(const std::shared_ptr<engine::AssetBundle>& bundle) {
  if (auto t = engine::AssetCast<engine::TextAsset>(bundle->mainAsset())) return t;
  auto names = bundle->GetAllAssetNames();
  if (names.empty()) return nullptr;
  return bundle->LoadAsset<engine::TextAsset>(names.front());
}

}  // namespace

bool AssetUtility::LoadText(std::string& text, const std::shared_ptr<engine::AssetBundle>& bundle) {
  if (!bundle) return false;
  auto t = TextOf(bundle);
  if (t) text = t->text();
  // The copy above must come first, since this also unloads the bundle's objects.
  bundle->Unload(true);
  return t != nullptr;
}

bool AssetUtility::LoadBinText(std::vector<uint8_t>& bytes, const std::shared_ptr<engine::AssetBundle>& bundle) {
  if (!bundle) return false;
  auto t = TextOf(bundle);
  if (t) bytes = t->bytes();
  bundle->Unload(true);
  return t != nullptr;
}

std::shared_ptr<engine::Texture2D> AssetUtility::LoadTexture(const std::shared_ptr<engine::AssetBundle>& bundle) {
  if (!bundle) return nullptr;
  auto names = bundle->GetAllAssetNames();
  if (names.empty()) return nullptr;
  return bundle->LoadAsset<engine::Texture2D>(names.front());
}

}  // namespace emberlyn
