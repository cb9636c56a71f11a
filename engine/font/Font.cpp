/*
 * Renders glyphs with FreeType, keeps them in a cache keyed by character, size and style, and
 * packs their pixels into one texture. A request renders what the cache lacks and tries to place
 * it after the existing glyphs; if that fails, the texture grows and everything is packed anew,
 * which moves glyphs and triggers the listeners. Lookups read the cache and render nothing, so a
 * request has to come first. Rendering and line metrics share the face's current pixel size, which
 * is set again whenever a different one is needed.
 */
#include "engine/font/Font.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <unordered_set>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "engine/core/Invoke.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"

namespace engine {

namespace {

constexpr int kPad = 1;  // empty pixels around every glyph so bilinear sampling does not bleed

// Bits 0-31 hold the character, 32-47 the size and 48 upward the style: 'A' at size 16 in bold is
// 0x0001001000000041. Callers clamp the size to 512 first, so it cannot spill into the style bits.
uint64_t GlyphKey(char32_t c, int size, FontStyle style) {
  return static_cast<uint64_t>(c) | (static_cast<uint64_t>(size) << 32) |
         (static_cast<uint64_t>(static_cast<int>(style)) << 48);
}

struct FreeTypeLibrary {
  FT_Library lib = nullptr;
  FreeTypeLibrary() { FT_Init_FreeType(&lib); }
  ~FreeTypeLibrary() {
    if (lib) FT_Done_FreeType(lib);
  }
};

FT_Library Library() {
  static FreeTypeLibrary* l = new FreeTypeLibrary();  // faces may outlive static destruction order
  return l->lib;
}

}  // namespace

// Holds the face, the glyph cache and the packer state. The cache also has records for characters
// that could not be rendered, so they are not tried again; `order` lists the ones that belong to
// the texture.
struct Font::Impl {
  struct Glyph {
    CharacterInfo info;
    bool found = false;
    int w = 0, h = 0;  // bitmap size
    int x = 0, y = 0;  // placement in the texture (bottom-left of the bitmap)
    bool placed = false;
    // Kept after drawing, so a repack can draw the glyph at its new place without rendering it
    // again.
    std::vector<uint8_t> coverage;  // w * h, top row first (as FreeType renders it)
  };

  std::vector<uint8_t> bytes;  // FreeType reads the face from here for its whole life
  FT_Face face = nullptr;
  std::string family;
  int faceSize = 0;
  std::unordered_map<uint64_t, Glyph> glyphs;
  std::vector<uint64_t> order;  // placed glyphs in placement order (repacks keep it)
  // Shelf packer state.
  int texW = 0, texH = 0;
  int penX = 0, penY = 0, shelfH = 0;

  // The destructor body runs before the members are destroyed, so the face is released while
  // `bytes` still exists.
  ~Impl() {
    if (face) FT_Done_Face(face);
  }

  // The size is state of the face, shared by rendering and line metrics. `faceSize` starts at 0
  // and sizes are at least 1, so the first call does set it.
  void SetSize(int size) {
    if (faceSize == size) return;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
    faceSize = size;
  }

  // Returns a record with `found` false when the face lacks the character or FreeType fails to
  // load or draw it.
  Glyph Render(char32_t c, int size, FontStyle style) {
    Glyph g;
    g.info.index = c;
    g.info.size = size;
    g.info.style = style;
    FT_UInt idx = FT_Get_Char_Index(face, c);
    if (idx == 0) return g;
    SetSize(size);
    const bool bold = style == FontStyle::Bold || style == FontStyle::BoldAndItalic;
    const bool italic = style == FontStyle::Italic || style == FontStyle::BoldAndItalic;
    if (italic) {
      // 0x366A / 0x10000 is about 0.2126, the tangent of 12 degrees: a point 100 units above the
      // baseline moves about 21 units right.
      FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};  // about 12 degrees
      FT_Set_Transform(face, &shear, nullptr);
    }
    // Embedded bitmaps are skipped, because slant and emboldening work on outlines.
    FT_Error err = FT_Load_Glyph(face, idx, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL);
    // The transform stays on the face, so it is cleared before the error check; otherwise later
    // upright glyphs would come out slanted.
    if (italic) FT_Set_Transform(face, nullptr, nullptr);
    if (err) return g;
    FT_GlyphSlot slot = face->glyph;
    FT_Pos boldExtra = 0;
    if (bold && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      // In 1/64 pixels: a sixteenth of the size, but at least one pixel. Size 48 gives 192, or 3
      // pixels; size 12 would give 48 and is raised to 64. Emboldening the outline leaves the
      // slot's advance alone, so the same amount is added to it below.
      FT_Pos strength = std::max<FT_Pos>(64, static_cast<FT_Pos>(size) * 64 / 16);
      FT_Outline_Embolden(&slot->outline, strength);
      boldExtra = strength;
    }
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) return g;
    const FT_Bitmap& bm = slot->bitmap;
    g.found = true;
    g.w = static_cast<int>(bm.width);
    g.h = static_cast<int>(bm.rows);
    g.coverage.resize(static_cast<size_t>(g.w) * g.h);
    for (int r = 0; r < g.h; ++r) {
      // A row of the bitmap may be longer than its width, so rows are found through the pitch;
      // `coverage` is stored without gaps.
      const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
      for (int x = 0; x < g.w; ++x) {
        uint8_t v;
        // One bit per pixel, highest bit first: x = 10 reads byte 1 with mask 0x20.
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
          v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        else
          v = row[x];
        g.coverage[static_cast<size_t>(r) * g.w + x] = v;
      }
    }
    // Rounds 1/64 pixels to the nearest whole pixel: 600 becomes 9 and 620 becomes 10.
    g.info.advance = static_cast<int>((slot->advance.x + boldExtra + 32) >> 6);
    g.info.minX = slot->bitmap_left;
    g.info.maxX = slot->bitmap_left + g.w;
    g.info.maxY = slot->bitmap_top;
    g.info.minY = slot->bitmap_top - g.h;
    g.info.glyphWidth = g.w;
    g.info.glyphHeight = g.h;
    return g;
  }

  void ResetPacker(int w, int h) {
    texW = w;
    texH = h;
    penX = kPad;
    penY = kPad;
    shelfH = 0;
  }

  // Fills a shelf from left to right and starts a new one above the tallest glyph when the row is
  // full. In a 256 wide texture with penX at 240, a glyph 20 wide needs 261, so it opens a new
  // shelf at x = 1. A false result may leave the pen moved, so the caller has to reset the packer
  // before packing again.
  bool Place(Glyph& g) {
    // Blank glyphs such as a space take no room but count as placed, so their advance can be
    // looked up.
    if (g.w == 0 || g.h == 0) {
      g.x = g.y = 0;
      g.placed = true;
      return true;
    }
    if (g.w + 2 * kPad > texW) return false;
    if (penX + g.w + kPad > texW) {
      penY += shelfH + kPad;
      penX = kPad;
      shelfH = 0;
    }
    if (penY + g.h + kPad > texH) return false;
    g.x = penX;
    g.y = penY;
    penX += g.w + kPad;
    shelfH = std::max(shelfH, g.h);
    g.placed = true;
    return true;
  }

  // Needs the final position and texture size, since the texture coordinates are computed here
  // too. The top row of the coverage, r = 0, lands in the highest texture row of the glyph, y + h
  // - 1.
  void Blit(Texture2D& tex, Glyph& g) {
    for (int r = 0; r < g.h; ++r) {
      const int ty = g.y + g.h - 1 - r;  // texture rows are bottom first
      for (int x = 0; x < g.w; ++x)
        tex.SetPixel32(g.x + x, ty, Color32{255, 255, 255, g.coverage[static_cast<size_t>(r) * g.w + x]});
    }
    SetUV(g);
  }

  void SetUV(Glyph& g) const {
    const float u0 = static_cast<float>(g.x) / texW, v0 = static_cast<float>(g.y) / texH;
    const float u1 = static_cast<float>(g.x + g.w) / texW, v1 = static_cast<float>(g.y + g.h) / texH;
    g.info.uvBottomLeft = {u0, v0};
    g.info.uvBottomRight = {u1, v0};
    g.info.uvTopLeft = {u0, v1};
    g.info.uvTopRight = {u1, v1};
  }

  // Packs the given glyphs (in order) into a texture of the current size; false when they do not fit.
  bool PackAll(const std::vector<uint64_t>& keys) {
    // Positions are overwritten as the loop goes, so after a false result they are a mix of old
    // and new and must not be drawn.
    ResetPacker(texW, texH);
    for (uint64_t k : keys)
      if (!Place(glyphs[k])) return false;
    return true;
  }
};

Font::Font(std::unique_ptr<Impl> impl, std::string name)
    : Object(std::move(name)), impl_(std::move(impl)), texture_(std::make_shared<Texture2D>()) {
  // The packer and the texture must have the same size, because SetUV divides by the packer's.
  impl_->ResetPacker(kInitialTextureSize, kInitialTextureSize);
  texture_->Resize(kInitialTextureSize, kInitialTextureSize);
  texture_->set_name(this->name() + " glyphs");
}

Font::~Font() {
  // The material was given a plain pointer to the glyph texture, so it goes first, while
  // `texture_` is still alive.
  if (material_) Object::DestroyImmediate(material_.get());
}

Material* Font::material() {
  if (!material_) {
    material_ = Material::Create(Shader::Find("Unlit/HUDFont"), name() + " material");
    material_->set_mainTexture(texture_.get());
  }
  return material_.get();
}

std::unique_ptr<Font> Font::FromBytes(std::vector<uint8_t> bytes, std::string name, int faceIndex, std::string* why) {
  auto impl = std::make_unique<Impl>();
  // The bytes move to their final home before the face is opened, because FreeType keeps pointing
  // into them.
  impl->bytes = std::move(bytes);
  FT_Library lib = Library();
  if (!lib) {
    if (why) *why = "FreeType could not start";
    return nullptr;
  }
  if (impl->bytes.empty() ||
      FT_New_Memory_Face(lib, impl->bytes.data(), static_cast<FT_Long>(impl->bytes.size()), faceIndex, &impl->face)) {
    // Keeps ~Impl from releasing a face that was never opened.
    impl->face = nullptr;
    if (why) *why = "not a font file (" + std::to_string(impl->bytes.size()) + " bytes)";
    return nullptr;
  }
  if (!FT_IS_SCALABLE(impl->face)) {
    if (why) *why = "the face has no outlines";
    return nullptr;
  }
  FT_Select_Charmap(impl->face, FT_ENCODING_UNICODE);
  impl->family = impl->face->family_name ? impl->face->family_name : "";
  if (name.empty()) name = impl->family;
  return std::unique_ptr<Font>(new Font(std::move(impl), std::move(name)));
}

// `path` and `faceIndex` are written on success and left alone otherwise. The configuration is
// loaded and released in each call.
bool Font::ResolveFamily(const std::string& family, std::string& path, int& faceIndex) {
  if (family.empty()) return false;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return false;
  bool ok = false;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(config, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pat, &res);
  if (match) {
    // fontconfig always answers with some font; only a face that carries the asked family counts.
    const std::string want = AsciiLower(family);
    FcChar8* fam = nullptr;
    // A font can carry several family names, for example in different languages, so each is
    // compared, ignoring ASCII case.
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &fam) == FcResultMatch; ++i) {
      if (AsciiLower(reinterpret_cast<const char*>(fam)) == want) {
        ok = true;
        break;
      }
    }
    FcChar8* file = nullptr;
    int index = 0;
    if (ok && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      // Copied, because the string belongs to `match`, which is destroyed below.
      path = reinterpret_cast<const char*>(file);
      if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
      faceIndex = index;
    } else {
      ok = false;
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  FcConfigDestroy(config);
  return ok;
}

std::unique_ptr<Font> Font::FromFamily(const std::string& family, std::string* why) {
  std::string path;
  int index = 0;
  if (!ResolveFamily(family, path, index)) {
    if (why) *why = "no installed font of the family \"" + family + "\"";
    return nullptr;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Covers both a file that could not be opened and an empty one.
  if (bytes.empty()) {
    if (why) *why = "cannot read " + path;
    return nullptr;
  }
  return FromBytes(std::move(bytes), family, index, why);
}

const std::string& Font::familyName() const { return impl_->family; }

bool Font::HasCharacter(char32_t c) const { return FT_Get_Char_Index(impl_->face, c) != 0; }

void Font::RequestCharactersInTexture(std::string_view utf8, int size, FontStyle style) {
  RequestCharactersInTexture(std::u32string_view(DecodeUtf8(utf8)), size, style);
}

void Font::RequestCharactersInTexture(std::u32string_view text, int size, FontStyle style) {
  // GetCharacterInfo clamps in the same way, so a request at size 600 and a lookup at 600 both use
  // the key for 512.
  size = std::clamp(size, 1, 512);
  Impl& m = *impl_;
  std::vector<uint64_t> fresh;
  std::vector<uint64_t> asked;
  for (char32_t c : text) {
    const uint64_t key = GlyphKey(c, size, style);
    // Collects known glyphs too: if the texture overflows, this list decides which ones stay.
    asked.push_back(key);
    if (m.glyphs.count(key)) continue;
    Impl::Glyph g = m.Render(c, size, style);
    const bool found = g.found;
    // Stored at once, so a character repeated in the text is rendered a single time. `found` was
    // read before the move.
    m.glyphs.emplace(key, std::move(g));
    if (found) fresh.push_back(key);
  }
  if (fresh.empty()) return;

  // Fast path: the new glyphs fit after the ones already there.
  bool fits = true;
  for (uint64_t k : fresh) {
    if (!m.Place(m.glyphs[k])) {
      fits = false;
      break;
    }
  }
  // Earlier glyphs have not moved and their coordinates still hold, so no notification is raised
  // here.
  if (fits) {
    for (uint64_t k : fresh) {
      m.Blit(*texture_, m.glyphs[k]);
      m.order.push_back(k);
    }
    texture_->Apply();
    return;
  }

  // Grow (wider first, then taller) and pack everything again.
  std::vector<uint64_t> all = m.order;
  all.insert(all.end(), fresh.begin(), fresh.end());
  int w = m.texW, h = m.texH;
  bool packed = false;
  // From 256 x 256 the sizes run 512 x 256, 512 x 512, 1024 x 512 and so on up to the maximum.
  // PackAll starts over at each size, which also discards the places given in the failed attempt
  // above.
  while (true) {
    if (w <= h && w < kMaxTextureSize)
      w *= 2;
    else if (h < kMaxTextureSize)
      h *= 2;
    else
      break;
    m.texW = w;
    m.texH = h;
    if (m.PackAll(all)) {
      packed = true;
      break;
    }
  }
  if (!packed) {
    // Even the largest texture is full: keep only what this request needs.
    std::unordered_set<uint64_t> keep(asked.begin(), asked.end());
    std::vector<uint64_t> kept;
    for (uint64_t k : all) {
      if (keep.count(k)) {
        kept.push_back(k);
      } else {
        m.glyphs.erase(k);
      }
    }
    all = std::move(kept);
    m.texW = w;
    m.texH = h;
    if (!m.PackAll(all)) {
      // Glyphs that still do not fit are forgotten, so they read as not in the texture.
      std::vector<uint64_t> fit;
      // The failed PackAll left the pen partway, so packing restarts. A glyph that does not fit is
      // skipped, and a smaller one after it may still find room.
      m.ResetPacker(w, h);
      for (uint64_t k : all) {
        if (m.Place(m.glyphs[k]))
          fit.push_back(k);
        else
          m.glyphs.erase(k);
      }
      all = std::move(fit);
    }
  }
  // The texture takes its new size before drawing, since the positions refer to that size.
  texture_->Resize(m.texW, m.texH);
  for (uint64_t k : all) m.Blit(*texture_, m.glyphs[k]);
  m.order = std::move(all);
  texture_->Apply();
  // Comes last: the order and texture are already up to date for listeners, and nothing here
  // touches the font after one of them may have destroyed it.
  RaiseRebuilt();
}

// `out` is left unchanged when the result is false.
bool Font::GetCharacterInfo(char32_t c, CharacterInfo& out, int size, FontStyle style) const {
  size = std::clamp(size, 1, 512);
  auto it = impl_->glyphs.find(GlyphKey(c, size, style));
  if (it == impl_->glyphs.end() || !it->second.found || !it->second.placed) return false;
  out = it->second.info;
  return true;
}

int Font::ascent(int size) const {
  impl_->SetSize(std::clamp(size, 1, 512));
  return static_cast<int>((impl_->face->size->metrics.ascender + 32) >> 6);
}

int Font::descent(int size) const {
  impl_->SetSize(std::clamp(size, 1, 512));
  // Division truncates toward zero, so subtracting 32 rounds a negative value to the nearest
  // pixel: -200 gives -3 and -230 gives -4.
  return static_cast<int>((impl_->face->size->metrics.descender - 32) / 64);
}

int Font::lineHeight(int size) const {
  impl_->SetSize(std::clamp(size, 1, 512));
  return static_cast<int>((impl_->face->size->metrics.height + 32) >> 6);
}

// Includes blank glyphs, but not characters the face lacks.
size_t Font::glyphCount() const { return impl_->order.size(); }

int Font::AddTextureRebuiltListener(std::function<void(Font&)> fn) {
  // Ids count up and are not handed out again, so an old id cannot remove a later listener.
  const int id = nextListener_++;
  listeners_.emplace_back(id, std::move(fn));
  return id;
}

void Font::RemoveTextureRebuiltListener(int id) {
  std::erase_if(listeners_, [id](const auto& p) { return p.first == id; });
}

void Font::RaiseRebuilt() {
  ++rebuildCount_;
  const Handle<Font> self(this);
  // A listener removed during the round is still called in it, and one added during the round
  // waits for the next rebuild.
  auto snapshot = listeners_;
  for (const auto& [id, fn] : snapshot) {
    if (!InvokeOn(self, fn, *this)) return;  // a listener destroyed the font
  }
}

}  // namespace engine
