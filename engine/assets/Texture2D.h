#pragma once
// A 2D texture: RGBA8 pixels, rows stored bottom row first (pixel (0,0) is bottom-left),
// PNG decode (libpng) and encode. A texture is both a bundle asset (shared_ptr, as bundles hand it
// out) and an engine object (Handle<Texture2D> reads null once it is destroyed, or once a bundle
// unload marks it destroyed). Textures made at run time with Create are owned by the engine.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/core/Object.h"
#include "engine/math/Types.h"

namespace engine {

class Texture2D : public Asset, public Object {
 public:
  static constexpr AssetKind kKind = AssetKind::Texture;

  Texture2D() = default;
  Texture2D(int width, int height);
  AssetKind kind() const override { return kKind; }

  // Engine-owned texture of that size, every pixel transparent black (0, 0, 0, 0).
  static Texture2D* Create(int width, int height, std::string name = {});
  // Engine-owned 1 x 1 transparent black texture: what is shown until a real texture is there.
  static Texture2D* CreatePlaceholder();

  // One name for both sides (the asset's file name and the object's name).
  const std::string& name() const { return Asset::name(); }
  void set_name(std::string n) {
    Object::set_name(n);
    Asset::set_name(std::move(n));
  }
  void MarkDestroyed() override;

  // Decodes PNG bytes (any colour type) into RGBA8; false, with the texture unchanged, when not a PNG.
  bool LoadImage(const uint8_t* data, size_t size);
  bool LoadImage(const std::vector<uint8_t>& png) { return LoadImage(png.data(), png.size()); }
  static std::shared_ptr<Texture2D> FromPNG(const std::vector<uint8_t>& png);
  std::vector<uint8_t> EncodeToPNG() const;

  int width() const { return width_; }
  int height() const { return height_; }
  void Resize(int width, int height);
  Color32 GetPixel32(int x, int y) const;    // clamped to the edges
  void SetPixel32(int x, int y, Color32 c);  // outside: ignored
  const std::vector<Color32>& GetPixels32() const { return pixels_; }
  void SetPixels32(std::vector<Color32> pixels);  // must hold width * height pixels
  // Copies a rectangle of the last drawn frame (screen pixels, origin bottom-left) into the texture
  // at (destX, destY); what falls outside the frame or the texture is skipped. Frames are drawn only
  // when asked for: request one (engine::Graphics::RequestFrame) before waiting for the end of the
  // frame. False when no frame has been drawn.
  bool ReadPixels(Rect source, int destX, int destY);
  void Apply() { ++applyCount_; }
  int applyCount() const { return applyCount_; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Color32> pixels_;
  int applyCount_ = 0;

 protected:
  void DestroyNow() override;
};

}  // namespace engine
