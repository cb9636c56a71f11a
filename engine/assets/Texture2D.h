#pragma once
// A 2D texture: RGBA8 pixels, rows stored bottom row first (pixel (0,0) is bottom-left),
// PNG decode (libpng) and encode.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/math/Types.h"

namespace engine {

class Texture2D : public Asset {
 public:
  static constexpr AssetKind kKind = AssetKind::Texture;

  Texture2D() = default;
  Texture2D(int width, int height);
  AssetKind kind() const override { return kKind; }

  // Decodes PNG bytes (any colour type) into RGBA8; false, with the texture unchanged, when not a PNG.
  bool LoadImage(const uint8_t* data, size_t size);
  bool LoadImage(const std::vector<uint8_t>& png) { return LoadImage(png.data(), png.size()); }
  static std::shared_ptr<Texture2D> FromPNG(const std::vector<uint8_t>& png);
  std::vector<uint8_t> EncodeToPNG() const;

  int width() const { return width_; }
  int height() const { return height_; }
  void Resize(int width, int height);
  Color32 GetPixel32(int x, int y) const;  // clamped to the edges
  void SetPixel32(int x, int y, Color32 c);  // outside: ignored
  const std::vector<Color32>& GetPixels32() const { return pixels_; }
  void SetPixels32(std::vector<Color32> pixels);  // must hold width * height pixels
  void Apply() { ++applyCount_; }
  int applyCount() const { return applyCount_; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Color32> pixels_;
  int applyCount_ = 0;
};

}  // namespace engine
