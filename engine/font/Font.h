#pragma once
// Dynamic fonts over FreeType. A font renders the characters it is asked for, at a pixel size and a
// style, into one packed glyph texture (RGBA8: white, glyph coverage in alpha; rows bottom first like
// every engine texture). Callers ask first (RequestCharactersInTexture), then read the glyph records
// (GetCharacterInfo). When the texture runs out of room it grows and every glyph is packed again: the
// UVs of earlier records change, so the font raises its "texture rebuilt" notification and holders of
// glyph quads fetch their records again.
//
// Glyph metrics are whole pixels in a frame whose origin is the pen position on the baseline and
// whose y axis points up: minX/maxX horizontal extent, minY (lower edge) / maxY (upper edge) vertical
// extent, advance the pen step. glyphWidth = maxX - minX, glyphHeight = maxY - minY.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "engine/core/Object.h"
#include "engine/math/Types.h"
#include "engine/text/TextUtils.h"  // DecodeUtf8, which text users of fonts need

namespace engine {

class Material;

enum class FontStyle : int { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

struct CharacterInfo {
  char32_t index = 0;  // the character
  int size = 0;
  FontStyle style = FontStyle::Normal;
  int advance = 0;
  int minX = 0, maxX = 0;
  int minY = 0, maxY = 0;
  int glyphWidth = 0, glyphHeight = 0;
  // Texture coordinates of the four corners of the glyph's rectangle (v grows upward).
  Vector2 uvBottomLeft, uvBottomRight, uvTopLeft, uvTopRight;
};

class Font : public Object {
 public:
  // A font from the bytes of a TrueType / OpenType file (face `faceIndex` of a collection). Null,
  // with the reason in *why, when FreeType cannot open the bytes.
  static std::unique_ptr<Font> FromBytes(std::vector<uint8_t> bytes, std::string name, int faceIndex = 0,
                                         std::string* why = nullptr);
  // A font by family name, resolved through fontconfig to an installed file. Null when fontconfig
  // finds no file whose family matches the name (its fuzzy fallback to another family is refused).
  static std::unique_ptr<Font> FromFamily(const std::string& family, std::string* why = nullptr);
  // The file (and face index) fontconfig gives for a family; false when none matches.
  static bool ResolveFamily(const std::string& family, std::string& path, int& faceIndex);

  ~Font() override;

  const std::string& familyName() const;
  // True when the face has a glyph for c.
  bool HasCharacter(char32_t c) const;

  // Renders every character of the text (UTF-8, or code points) into the texture at that size
  // (clamped to 1 ... 512) and style. Characters the face lacks are remembered as not found and take
  // no room. May grow the texture and raise the rebuilt notification (once per call).
  void RequestCharactersInTexture(std::string_view utf8, int size, FontStyle style = FontStyle::Normal);
  void RequestCharactersInTexture(std::u32string_view text, int size, FontStyle style = FontStyle::Normal);
  // The record of c at that size and style; false when c has not been requested at that size and
  // style, or the face lacks it ("not found").
  bool GetCharacterInfo(char32_t c, CharacterInfo& out, int size, FontStyle style = FontStyle::Normal) const;

  // Line metrics at a size, in pixels: ascent above and descent below the baseline (descent <= 0).
  int ascent(int size) const;
  int descent(int size) const;
  int lineHeight(int size) const;

  // The glyph texture, owned by the font. The object stays the same across rebuilds (its size changes).
  Texture2D* texture() const { return texture_.get(); }
  // The font's material ("Unlit/HUDFont" with the glyph texture as its main texture), made on first
  // use and owned by the font.
  Material* material();

  // Raised after the texture was repacked (glyph UVs changed). Listeners are called in the order
  // they were added, from a snapshot, so a listener may remove itself or others.
  int AddTextureRebuiltListener(std::function<void(Font&)> fn);
  void RemoveTextureRebuiltListener(int id);
  int rebuildCount() const { return rebuildCount_; }
  // Number of glyph records held in the texture.
  size_t glyphCount() const;

  // Largest side the texture may grow to. When a request does not fit even then, the glyphs that were
  // not asked for in that request are dropped and the rest are packed again.
  static constexpr int kMaxTextureSize = 4096;
  static constexpr int kInitialTextureSize = 256;

 private:
  struct Impl;
  explicit Font(std::unique_ptr<Impl> impl, std::string name);
  void RaiseRebuilt();

  std::unique_ptr<Impl> impl_;
  std::shared_ptr<Texture2D> texture_;
  Handle<Material> material_;
  std::vector<std::pair<int, std::function<void(Font&)>>> listeners_;
  int nextListener_ = 1;
  int rebuildCount_ = 0;
};

}  // namespace engine
