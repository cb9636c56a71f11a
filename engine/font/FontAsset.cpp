/*
 * Packs a font source into a byte payload, reads it back, and makes the font from it on first use.
 * Both encoders write the same head and append either the file bytes or the family name; Decode
 * checks the head and keeps the rest, without opening the font.
 */
#include "engine/font/FontAsset.h"

#include <cstring>

#include "engine/core/Log.h"

namespace engine {
namespace {
constexpr char kFontMagic[4] = {'E', 'M', 'B', 'F'};
// Four magic bytes, the source, three zero bytes and a four-byte face index.
constexpr size_t kHead = 12;

std::vector<uint8_t> Head(FontAsset::Source s, int faceIndex) {
  std::vector<uint8_t> out(kFontMagic, kFontMagic + 4);
  out.push_back(static_cast<uint8_t>(s));
  out.push_back(0);
  out.push_back(0);
  out.push_back(0);
  const uint32_t f = static_cast<uint32_t>(faceIndex);
  // Lowest byte first: 258 is written as 2, 1, 0, 0.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(f >> (8 * i)));
  return out;
}
}  // namespace

std::vector<uint8_t> FontAsset::EncodeEmbedded(const std::vector<uint8_t>& fontFile, int faceIndex) {
  auto out = Head(Source::Embedded, faceIndex);
  out.insert(out.end(), fontFile.begin(), fontFile.end());
  return out;
}

std::vector<uint8_t> FontAsset::EncodeFamily(const std::string& family) {
  auto out = Head(Source::Family, 0);
  out.insert(out.end(), family.begin(), family.end());
  return out;
}

std::shared_ptr<FontAsset> FontAsset::Decode(const std::vector<uint8_t>& p, std::string* why) {
  auto fail = [&](const char* text) {
    if (why) *why = text;
    return nullptr;
  };
  if (p.size() < kHead || std::memcmp(p.data(), kFontMagic, 4) != 0) return fail("not a font entry");
  // Also guards the cast to Source below, which has just the values 0 and 1.
  if (p[4] > 1 || p[5] != 0 || p[6] != 0 || p[7] != 0) return fail("unknown font source");
  auto a = std::make_shared<FontAsset>();
  a->source_ = static_cast<Source>(p[4]);
  a->faceIndex_ = static_cast<int>(static_cast<uint32_t>(p[8]) | (static_cast<uint32_t>(p[9]) << 8) |
                                   (static_cast<uint32_t>(p[10]) << 16) | (static_cast<uint32_t>(p[11]) << 24));
  if (a->source_ == Source::Family) {
    a->family_.assign(p.begin() + kHead, p.end());
    if (a->family_.empty()) return fail("font entry without a family name");
  } else {
    a->file_.assign(p.begin() + kHead, p.end());
    if (a->file_.empty()) return fail("font entry without font data");
  }
  return a;
}

Font* FontAsset::font() {
  // failed_ stops a broken font from being tried and logged again on each call.
  if (font_ || failed_ || !alive()) return font_.get();
  std::string why;
  if (source_ == Source::Family)
    font_ = Font::FromFamily(family_, &why);
  else
    font_ = Font::FromBytes(file_, name(), faceIndex_, &why);
  if (!font_) {
    failed_ = true;
    Debug::LogError("Font " + path() + ": " + why);
  }
  return font_.get();
}

void FontAsset::MarkDestroyed() {
  Asset::MarkDestroyed();
  // Frees the font now, even if shared pointers still hold the asset.
  font_.reset();
}

}  // namespace engine
