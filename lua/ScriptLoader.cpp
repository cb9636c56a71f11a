/*
 * Finds the contents of a Lua script by name, either in search folders on disk or in registered
 * asset bundles. ReadFile picks the source by bundleMode_, with no fallback to the other. In
 * bundle mode the script's folder gives the bundle key, so a bundle must be added under the key
 * BundleAssetFor derives before its scripts are read. One shared loader is created on first use
 * and dropped by Dispose, which also gives back its bundles.
 */
#include "lua/ScriptLoader.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/assets/Asset.h"
#include "engine/core/Log.h"
#include "app/AppConst.h"
#include "resources/Assets.h"
#include "engine/text/TextUtils.h"
#include "engine/core/Engine.h"

namespace emberlyn::lua {
namespace {

std::unique_ptr<ScriptLoader>& Current() {
  static std::unique_ptr<ScriptLoader> loader;
  return loader;
}

std::string LowerUnderscored(std::string_view name) {
  std::string s = engine::AsciiLower(name);
  for (char& c : s)
    if (c == '/') c = '_';
  return s;
}

// Script names stay inside the search folders: no absolute paths, no ".." segments.
bool SafeRelative(const std::string& name) {
  // The ':' check also refuses Windows drive names such as "C:x".
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos) return false;
  std::string seg;
  std::istringstream in(name);
  while (std::getline(in, seg, '/')) {
    // Only a whole ".." segment is refused: "a/../b" fails while "a..b" passes.
    if (seg == "..") return false;
    if (seg.find('\\') != std::string::npos) return false;
  }
  return true;
}

// "Assets/" followed by the Lua byte-code folder without its final "/".
std::string RootFolder() {
  std::string dir = AppConst::LuaBytesDir;
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  return "Assets/" + dir;
}

}  // namespace

ScriptLoader& ScriptLoader::Instance() {
  auto& cur = Current();
  // After Dispose the next call builds a new loader, so what was registered with the earlier one
  // is gone.
  if (!cur) cur.reset(new ScriptLoader());
  return *cur;
}

void ScriptLoader::Dispose() { Current().reset(); }

bool ScriptLoader::Exists() { return static_cast<bool>(Current()); }

ScriptLoader::~ScriptLoader() {
  // Give each registration's reference back to the registry, which unloads a bundle once nobody
  // holds it any more.
  for (auto& [key, req] : bundles_) {
    if (req) vorn::Assets::UnloadBundle(req);
  }
}

void ScriptLoader::AddSearchPath(const std::string& folder) {
  if (std::find(searchPaths_.begin(), searchPaths_.end(), folder) == searchPaths_.end()) {
    searchPaths_.push_back(folder);
  }
}

void ScriptLoader::AddBundle(const std::string& key, vorn::BundleRequestPtr request) {
  auto it = bundles_.find(key);
  if (it != bundles_.end()) {
    vorn::BundleRequestPtr old = std::move(it->second);
    it->second = std::move(request);
    // A key holds one reference. Replacing a request gives the old one back, even when the same
    // request is added twice, so each AddBundle call must bring its own reference.
    if (old) vorn::Assets::UnloadBundle(old);
    return;
  }
  bundles_.emplace(key, std::move(request));
}

vorn::BundleRequestPtr ScriptLoader::GetBundle(const std::string& key) const {
  auto it = bundles_.find(key);
  return it == bundles_.end() ? nullptr : it->second;
}

std::string ScriptLoader::BundleKeyForFolder(const std::string& folder) {
  std::string root = RootFolder();
  std::string rest = folder;
  if (!root.empty()) {
    for (size_t pos = rest.find(root); pos != std::string::npos; pos = rest.find(root, pos)) {
      rest.erase(pos, root.size());
    }
  }
  // With a root of "Assets/Lua", the folder "Assets/Lua/Logic/UI" leaves "/Logic/UI" and gives
  // "lua_logic_ui", the same key BundleAssetFor derives for "Logic/UI/Main"; the root itself gives
  // "lua".
  std::string key = "lua";
  if (!rest.empty()) key += LowerUnderscored(rest);
  return key;
}

std::pair<std::string, std::string> ScriptLoader::BundleAssetFor(const std::string& fileName) {
  std::string key = "lua";
  std::string name = fileName;
  size_t slash = fileName.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    key = "lua_" + LowerUnderscored(fileName.substr(0, slash));
    name = fileName.substr(slash + 1);
  }
  // "Logic/UI/Main" becomes the asset "Main.lua.bytes"; only the key is lowercased, the file name
  // keeps its case.
  if (!name.ends_with(".lua")) name += ".lua";
  name += ".bytes";
  return {key, name};
}

std::string ScriptLoader::ScriptFileName(const std::string& fileName) {
  return fileName.ends_with(".lua") ? fileName : fileName + ".lua";
}

std::optional<std::string> ScriptLoader::ReadFile(const std::string& fileName) const {
  return bundleMode_ ? ReadFromBundle(fileName) : ReadFromFolders(fileName);
}

std::optional<std::string> ScriptLoader::ReadFromFolders(const std::string& fileName) const {
  std::string file = ScriptFileName(fileName);
  if (!SafeRelative(file)) return std::nullopt;
  // Folders are tried in the order they were added, and the first readable file wins.
  for (const std::string& dir : searchPaths_) {
    std::filesystem::path p = std::filesystem::path(dir) / file;
    // With an error code, a path that cannot be examined counts as a miss instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) continue;
    std::ifstream in(p, std::ios::binary);
    if (!in) continue;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  return std::nullopt;
}

std::optional<std::string> ScriptLoader::ReadFromBundle(const std::string& fileName) const {
  auto [key, assetName] = BundleAssetFor(fileName);
  vorn::BundleRequestPtr req = GetBundle(key);
  if (!req) return std::nullopt;
  std::shared_ptr<engine::AssetBundle> bundle = req->assetBundle();
  if (!bundle || bundle->unloaded()) return std::nullopt;
  std::shared_ptr<engine::TextAsset> text = bundle->LoadAsset<engine::TextAsset>(assetName);
  if (!text || !text->alive()) return std::nullopt;
  const auto& bytes = text->bytes();
  // The bytes are copied first, as the reference belongs to the asset released below.
  std::string out(bytes.begin(), bytes.end());
  // The script's text asset is not kept once its bytes are taken.
  bundle->ReleaseLoaded(text);
  return out;
}

namespace {
const engine::ResetRegistration kReset(engine::Engine::ResetOrder::Lua, "ScriptLoader", &ScriptLoader::Dispose);
}  // namespace

}  // namespace emberlyn::lua
