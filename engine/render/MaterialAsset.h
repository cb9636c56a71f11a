#pragma once
// A material entry of a bundle (JSON, see BundleFormat.h). The engine material is made when the
// entry is decoded, with the textures it names taken from the same bundle; unloading the bundle
// with its objects destroys the material.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/Asset.h"
#include "engine/render/Material.h"

namespace engine {

class MaterialAsset : public Asset {
 public:
  static constexpr AssetKind kKind = AssetKind::Material;
  AssetKind kind() const override { return kKind; }

  // Checks a description: a known shader, well-formed textures, keywords, floats and colours. The
  // texture paths it names are returned in `textures` (the caller checks they exist).
  static bool Validate(const nlohmann::json& desc, std::vector<std::string>* textures, std::string* why);
  // Builds the material; `findTexture` gives the texture of a path (null when there is none, which
  // is an error).
  using TextureFinder = std::function<std::shared_ptr<Texture2D>(const std::string& path)>;
  static std::shared_ptr<MaterialAsset> Decode(const std::vector<uint8_t>& payload, const TextureFinder& findTexture,
                                               std::string* why);

  Material* material() const { return material_.get(); }
  const nlohmann::json& description() const { return desc_; }
  void MarkDestroyed() override;

 private:
  nlohmann::json desc_;
  Handle<Material> material_;
  std::vector<std::shared_ptr<Texture2D>> textures_;  // kept while the material uses them
};

}  // namespace engine
