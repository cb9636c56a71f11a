#pragma once
// A fresh engine and asset registry whose assets come from an in-memory table (editor-mode load
// delegate), and helpers that write atlas configuration files of any format version.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "atlas/CAtlasMng.h"
#include "engine/assets/Asset.h"
#include "engine/core/Engine.h"
#include "engine/render/Texture2D.h"
#include "serialize/CSerialize.h"
#include "resources/Assets.h"

namespace atlastest {

struct SpriteRow {
  std::string key;
  std::string atlas;
  int32_t id = 0;
  engine::Rect outer{0, 0, 1, 1};
  int32_t storedAtlasId = 0;  // replaced on loading by the id of the named atlas
};
struct AtlasRow {
  std::string key;
  int32_t id = 0;
  std::string shader = "";
  int32_t coords = 0;
  bool canLod = false;
  int32_t w = 64, h = 64;
};

// An atlas configuration file of format `version` (0 ... 4), written field by field as that version
// lays it out.
inline std::vector<uint8_t> ConfigBytes(int version, const std::vector<SpriteRow>& sprites,
                                        const std::vector<AtlasRow>& atlases, int32_t saveCount = 1) {
  emberlyn::CSerialize ar(emberlyn::SerializeType::write);
  ar.Write(static_cast<uint8_t>(version));
  ar.SetVersion(version);
  if (version >= 3) ar.Write(saveCount);
  ar.Write(static_cast<int32_t>(sprites.size()));
  for (const auto& s : sprites) {
    emberlyn::UISpriteInfo r;
    r.name = s.key;
    r.outer = s.outer;
    r.m_szAtlasName = s.atlas;
    r.m_nNameID = s.id;
    r.m_nAtlasID = s.storedAtlasId;
    ar.Write(s.key);
    r.Serailize(ar);
  }
  ar.Write(static_cast<int32_t>(atlases.size()));
  for (const auto& a : atlases) {
    ar.Write(a.key);
    ar.Write(a.key);           // m_szAtlasName
    ar.Write(a.key + "_tex");  // m_szTexName
    ar.Write(a.coords);        // any stored value; only 0 means pixels
    ar.Write(int32_t{1});      // m_PixelSize
    ar.Write(a.w);
    ar.Write(a.h);
    if (version >= 1) ar.Write(a.id);
    if (version >= 2) ar.Write(a.shader);
    if (version >= 4) ar.Write(static_cast<uint8_t>(a.canLod ? 1 : 0));
  }
  auto buf = ar.GetBuffer();
  return {buf.begin(), buf.begin() + ar.GetBufferSize()};
}

class AtlasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    vorn::Assets::runtimeMode = false;
    vorn::Assets::loadDelegate = [this](const std::string& path, const engine::AssetType& type) -> engine::AssetPtr {
      ++loads[path];
      auto it = assets.find(path);
      if (it == assets.end() || !type.Accepts(*it->second)) return nullptr;
      return it->second;
    };
  }
  void TearDown() override { engine::Engine::Reset(); }

  void PutConfig(std::vector<uint8_t> bytes) {
    assets[emberlyn::CAtlasMng::AssetAllCfgPath] = std::make_shared<engine::TextAsset>(std::move(bytes));
  }
  // A solid texture at the atlas path of that name.
  std::shared_ptr<engine::Texture2D> PutTexture(const std::string& atlasName, engine::Color32 c, int w = 4, int h = 4) {
    auto t = std::make_shared<engine::Texture2D>(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) t->SetPixel32(x, y, c);
    t->set_name(atlasName);
    assets["Assets/ArtAssets/HudAssets/Texture/Atlas/" + atlasName + ".png"] = t;
    return t;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::Engine::Get().Frame();
  }
  // The manager with its configuration read (the read happens one frame after the first use).
  emberlyn::CAtlasMng* ReadyManager() {
    emberlyn::CAtlasMng* m = emberlyn::CAtlasMng::instance();
    Frames(2);
    return m;
  }

  std::map<std::string, engine::AssetPtr> assets;
  std::map<std::string, int> loads;
};

}  // namespace atlastest
