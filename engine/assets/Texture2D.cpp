#include "engine/assets/Texture2D.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/Graphics.h"
#include "engine/render/OwnedObjects.h"

namespace engine {

static_assert(sizeof(Color32) == 4, "pixels are copied as RGBA8 bytes");

const char* AssetKindName(AssetKind kind) {
  switch (kind) {
    case AssetKind::Any:
      return "any";
    case AssetKind::Bytes:
      return "bytes";
    case AssetKind::Texture:
      return "texture";
    case AssetKind::Data:
      return "data";
    case AssetKind::Template:
      return "template";
    case AssetKind::Scene:
      return "scene";
    case AssetKind::Bundle:
      return "bundle";
    case AssetKind::Font:
      return "font";
    case AssetKind::Material:
      return "material";
  }
  return "unknown";
}

Texture2D::Texture2D(int width, int height) { Resize(width, height); }

// OwnedObjects makes the texture and the caller gets a plain pointer, whereas FromPNG returns
// shared ownership.
Texture2D* Texture2D::Create(int width, int height, std::string name) {
  Texture2D* t = OwnedObjects::Make<Texture2D>(width, height);
  if (!name.empty()) t->set_name(std::move(name));
  return t;
}

Texture2D* Texture2D::CreatePlaceholder() { return Create(1, 1, "placeholder"); }

void Texture2D::MarkDestroyed() {
  Asset::MarkDestroyed();
  KillLife();
}

void Texture2D::DestroyNow() { MarkDestroyed(); }

// Old pixels are not kept: the whole buffer becomes transparent black. Negative sizes count as 0,
// which gives an empty texture.
void Texture2D::Resize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  pixels_.assign(static_cast<size_t>(width_) * height_, Color32{0, 0, 0, 0});
}

// Coordinates outside the image read the nearest edge pixel: at width 4, x = 9 reads column 3. The
// empty test comes first because clamp needs an upper bound not below 0.
Color32 Texture2D::GetPixel32(int x, int y) const {
  if (pixels_.empty()) return Color32{0, 0, 0, 0};
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

// Writes outside the image are dropped rather than clamped; ReadPixels relies on this for its
// destination.
void Texture2D::SetPixel32(int x, int y, Color32 c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y) * width_ + x] = c;
}

bool Texture2D::ReadPixels(Rect source, int destX, int destY) {
  const FrameImage* f = Graphics::lastFrame();
  if (!f) return false;
  // The origin rounds down and the size rounds to nearest: x 10.7 starts at 10, and width 3.5
  // copies 4 columns. Source pixels outside the frame leave their destination unchanged, and the
  // call still returns true.
  const int sx = static_cast<int>(std::floor(source.x)), sy = static_cast<int>(std::floor(source.y));
  const int w = static_cast<int>(std::lround(source.width)), h = static_cast<int>(std::lround(source.height));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int fx = sx + x, fy = sy + y;
      if (fx < 0 || fy < 0 || fx >= f->width || fy >= f->height) continue;
      SetPixel32(destX + x, destY + y, f->GetPixel(fx, fy));
    }
  return true;
}

// A list of the wrong length is ignored and the old pixels stay.
void Texture2D::SetPixels32(std::vector<Color32> pixels) {
  if (pixels.size() != static_cast<size_t>(width_) * height_) return;
  pixels_ = std::move(pixels);
}

// Replaces size and pixels only after the decode succeeds, so a failed load keeps the old image.
// The size limit works on both sides and area: 16384 x 1024 is exactly 2^24 pixels and passes,
// 16384 x 1025 does not.
bool Texture2D::LoadImage(const uint8_t* data, size_t size) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return false;
  // Set before the size and stride macros below, which compute from it. libpng then delivers four
  // bytes per pixel whatever colour type the file has.
  image.format = PNG_FORMAT_RGBA;
  // Bound the decoded size: 16 M pixels, 16384 on a side.
  if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384 ||
      uint64_t(image.width) * image.height > (uint64_t(1) << 24)) {
    // Stopping between begin and finish leaves libpng's read state allocated, so it is released
    // here.
    png_image_free(&image);
    return false;
  }
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  // A negative row stride writes the last PNG row first: bottom row first in memory.
  png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), stride, nullptr)) {
    png_image_free(&image);
    return false;
  }
  width_ = static_cast<int>(image.width);
  height_ = static_cast<int>(image.height);
  pixels_.resize(static_cast<size_t>(width_) * height_);
  // A plain byte copy works because Color32 is four bytes, as asserted at the top.
  std::memcpy(pixels_.data(), rgba.data(), rgba.size());
  return true;
}

std::shared_ptr<Texture2D> Texture2D::FromPNG(const std::vector<uint8_t>& png) {
  auto t = std::make_shared<Texture2D>();
  if (!t->LoadImage(png)) return nullptr;
  return t;
}

// Empty result for an empty texture or a failed write.
std::vector<uint8_t> Texture2D::EncodeToPNG() const {
  if (width_ <= 0 || height_ <= 0) return {};
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width_);
  image.height = static_cast<png_uint_32>(height_);
  image.format = PNG_FORMAT_RGBA;
  png_int_32 stride = -static_cast<png_int_32>(width_ * 4);
  png_alloc_size_t size = 0;
  // With a null buffer this call only computes the size needed; the second call writes the file,
  // and size then holds the bytes used.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels_.data(), stride, nullptr)) return {};
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels_.data(), stride, nullptr)) return {};
  out.resize(size);
  return out;
}

}  // namespace engine
