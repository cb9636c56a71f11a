#pragma once
// The script file loader. Folder mode reads "<search path>/<name>.lua" from disk; bundle mode reads
// the text asset "<name>.lua.bytes" from the bundle registered under the name's key:
//   "Main.lua"         -> key "lua",           asset "Main.lua.bytes"
//   "battle/ai/brain"  -> key "lua_battle_ai", asset "brain.lua.bytes"
// Bundles are registered as asset-registry requests; the loader owns the one reference that
// each registration brings and releases it (never unloading a bundle behind the registry's back)
// when it is replaced or when the loader is disposed.
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "resources/AssetRequest.h"

namespace emberlyn::lua {

class ScriptLoader {
 public:
  // The current loader; a fresh one in folder mode when none exists (or after Dispose).
  static ScriptLoader& Instance();
  // Releases every registered bundle reference and drops the loader.
  static void Dispose();
  static bool Exists();

  bool bundleMode() const { return bundleMode_; }
  void set_bundleMode(bool on) { bundleMode_ = on; }

  // Folder mode: folders searched in order.
  void AddSearchPath(const std::string& folder);
  const std::vector<std::string>& searchPaths() const { return searchPaths_; }

  // Bundle mode: registers request (may be null or failed: reads from it find nothing) under key,
  // replacing an earlier registration (whose reference is released).
  void AddBundle(const std::string& key, vorn::BundleRequestPtr request);
  bool HasBundle(const std::string& key) const { return bundles_.count(key) != 0; }
  vorn::BundleRequestPtr GetBundle(const std::string& key) const;
  size_t bundleCount() const { return bundles_.size(); }

  // The bytes of a script, or nullopt when it cannot be found.
  std::optional<std::string> ReadFile(const std::string& fileName) const;

  // Key of the bundle holding the scripts of a folder: "lua" for the root folder ("Assets/" +
  // the Lua byte-code folder), else "lua" + the rest in lower case with "/" turned into "_".
  static std::string BundleKeyForFolder(const std::string& folder);
  // (key, asset name) of a script name in bundle mode.
  static std::pair<std::string, std::string> BundleAssetFor(const std::string& fileName);
  // The script's folder-mode file name: ".lua" appended unless present.
  static std::string ScriptFileName(const std::string& fileName);

  ~ScriptLoader();

 private:
  ScriptLoader() = default;
  std::optional<std::string> ReadFromFolders(const std::string& fileName) const;
  std::optional<std::string> ReadFromBundle(const std::string& fileName) const;

  bool bundleMode_ = false;
  std::vector<std::string> searchPaths_;
  std::unordered_map<std::string, vorn::BundleRequestPtr> bundles_;
};

}  // namespace emberlyn::lua
