#pragma once
// The manifest: which bundle holds each asset, each bundle's dependencies, and the Lua bundles.
// Stored in its own bundle as a data object of class "vorn.Manifest" whose JSON fields are
// {"activeVariants": [s], "dirs": [s], "assets": [{"name", "bundle", "dir"}],
//  "bundles": [{"name", "id", "deps": [i], "len", "hash"}], "luaBundles": [{"bundleId", "dirId"}]}.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/Asset.h"

namespace vorn {

struct AssetRef {
  std::string name;  // the asset's file name
  int32_t bundle = 0;
  int32_t dir = 0;
};

struct BundleRef {
  std::string name;  // as passed to Assets::LoadBundle
  int32_t id = 0;
  std::vector<int32_t> deps;
  int64_t len = 0;
  std::string hash;
};

struct LuaBundleRef {
  int32_t bundleId = 0;
  int32_t dirId = 0;
};

class Manifest {
 public:
  static constexpr const char* kTypeName = "vorn.Manifest";

  std::vector<std::string> activeVariants;
  std::vector<std::string> dirs;
  std::vector<AssetRef> assets;
  std::vector<BundleRef> bundles;
  std::vector<LuaBundleRef> luaBundles;

  nlohmann::json ToJson() const;
  // Strict about field types; nullopt (with why) when the JSON is no manifest.
  static std::optional<Manifest> FromJson(const nlohmann::json& j, std::string* why = nullptr);
  // From a loaded data object; keeps the object so that the manifest reads as gone once the
  // object is destroyed (its bundle unloaded with its objects).
  static std::shared_ptr<Manifest> FromAsset(const engine::AssetPtr& asset, std::string* why = nullptr);
  // The first index that points outside its list (a dependency, an asset's folder, a Lua
  // bundle's bundle or folder); empty when every such index is in range. An asset's bundle
  // index is left out: such entries are skipped when the maps are built.
  std::string CheckIndices() const;
  bool alive() const { return !source_ || source_->alive(); }

 private:
  engine::AssetPtr source_;
};

}  // namespace vorn
