#pragma once
// A font entry of a bundle: an embedded font file or a family name resolved through fontconfig when
// the font is first used. The asset owns the dynamic font it makes; unloading the bundle with its
// objects destroys the font (handles to it read null).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/font/Font.h"

namespace engine {

class FontAsset : public Asset {
 public:
  static constexpr AssetKind kKind = AssetKind::Font;
  enum class Source : uint8_t { Embedded = 0, Family = 1 };

  AssetKind kind() const override { return kKind; }

  // Payload forms (see BundleFormat.h).
  static std::vector<uint8_t> EncodeEmbedded(const std::vector<uint8_t>& fontFile, int faceIndex = 0);
  static std::vector<uint8_t> EncodeFamily(const std::string& family);
  static std::shared_ptr<FontAsset> Decode(const std::vector<uint8_t>& payload, std::string* why = nullptr);

  Source source() const { return source_; }
  const std::string& family() const { return family_; }  // Family source
  size_t embeddedSize() const { return file_.size(); }
  int faceIndex() const { return faceIndex_; }

  // The dynamic font, made on first use; null (and an error logged once) when it cannot be made.
  Font* font();
  void MarkDestroyed() override;

 private:
  Source source_ = Source::Family;
  std::string family_;
  std::vector<uint8_t> file_;
  int faceIndex_ = 0;
  std::unique_ptr<Font> font_;
  bool failed_ = false;
};

}  // namespace engine
