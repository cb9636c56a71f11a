#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/Texture2D.h"

namespace emberlyn {

// Reading a text, byte or texture asset straight out of a loaded bundle.
class AssetUtility {
 public:
  // The text of the bundle's text asset (main asset, else its first asset name); the bundle is
  // unloaded with its objects either way. False for a null bundle or no text asset.
  static bool LoadText(std::string& text, const std::shared_ptr<engine::AssetBundle>& bundle);
  static bool LoadBinText(std::vector<uint8_t>& bytes, const std::shared_ptr<engine::AssetBundle>& bundle);
  // The bundle's first asset as a texture, or null; the bundle stays loaded.
  static std::shared_ptr<engine::Texture2D> LoadTexture(const std::shared_ptr<engine::AssetBundle>& bundle);
};

}  // namespace emberlyn
