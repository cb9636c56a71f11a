#pragma once
// One atlas of the configuration: the stored description (name, texture size, coordinates mode,
// shader) and the run-time state the atlas manager keeps (material, textures, references, loads).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/render/Material.h"
#include "resources/AssetRequest.h"

namespace emberlyn {

class CSerialize;
class SerializeText;

class UITexAtlas {
 public:
  enum class Coordinates : int32_t { Pixels = 0, TexCoords = 1 };
  using OnLoadAtlas = std::function<void()>;
  static constexpr const char* kNewName = "Input name";

  // Stored.
  std::string m_szAtlasName = kNewName;
  std::string m_szTexName;
  std::string m_szShaderName;
  // Run-time.
  engine::Handle<engine::Material> m_material;
  engine::Handle<engine::Texture2D> m_MainAlpha;
  int32_t m_nAtlasID = 0;
  Coordinates m_Coordinates = Coordinates::Pixels;
  int32_t m_PixelSize = 1;
  int32_t m_PMA = -1;
  int32_t m_nTexWidth = 1;
  int32_t m_nTexHeight = 1;
  bool m_bCanLOD = false;
  int32_t m_nRef = 0;
  int32_t m_nSpriteNumb = 0;
  int32_t m_nVersion = 0;
  bool m_bDirty = false;
  float m_fReleaseTime = 0;
  bool m_bLoading = false;
  bool m_bAddAssetBundleRef = false;
  std::string m_szMainResName;
  std::string m_szAlphaResName;
  float m_fLoadingTime = 0;
  vorn::AssetRequestPtr m_mainAsset;
  vorn::AssetRequestPtr m_mainAlphaAsset;
  // Callbacks of the running load, fired once when it ends (a callback chained twice runs twice).
  std::vector<OnLoadAtlas> m_lpOnLoadAtlas;
  // The last texture load failed (its error text in m_szLoadError); the placeholder is still the
  // texture, and the next query loads again.
  bool m_bLoadFailed = false;
  std::string m_szLoadError;

  engine::Texture2D* mainTexture() const { return m_material ? m_material->mainTexture() : nullptr; }
  engine::Texture2D* MainAlphaTexture() const { return m_MainAlpha ? m_MainAlpha.get() : mainTexture(); }
  int32_t texWidth() const { return m_nTexWidth; }
  int32_t texHeight() const { return m_nTexHeight; }
  Coordinates coordinates() const { return m_Coordinates; }
  void set_coordinates(Coordinates c) { m_Coordinates = c; }
  int32_t pixelSize() const { return m_PixelSize; }
  void set_pixelSize(int32_t v) { m_PixelSize = v; }
  // Worked out once from the shader name ("Premultiplied" in it), then kept.
  bool premultipliedAlpha();
  void SetTextureSizeByTexture(const engine::Texture2D* tex);
  void SetTextureSizeByMaterial(const engine::Material* mat);
  void CopyFromSetting(const UITexAtlas& other);
  // The stored fields of a freshly read record; the run-time state stays.
  void AdjustAtlas(const UITexAtlas& other);
  bool IsCanLOD() const { return m_bCanLOD; }
  void SetLODFlag(bool bCanLOD) { m_bCanLOD = bCanLOD; }

  void Serailize(CSerialize& ar);
  void SerializeToTxt(SerializeText& ar);
};

using UITexAtlasPtr = std::shared_ptr<UITexAtlas>;

}  // namespace emberlyn
