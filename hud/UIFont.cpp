/*
 * Implements a font that can hand its settings over to another font through replacement links.
 * Most getters and setters first walk to the chain end and work on that font, while glyph queries
 * use the font they are called on. Setters that change a value call `MarkAsDirty`, which measures
 * the offsets again and raises the shared `s_nFontVersion`, so users can tell that cached text is
 * out of date. Fonts built from a template also own the asset requests behind their font and
 * material.
 */
#include "hud/UIFont.h"

#include <algorithm>
#include <vector>

#include "engine/assets/Template.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/font/FontAsset.h"
#include "engine/render/MaterialAsset.h"
#include "resources/Assets.h"

namespace emberlyn {

// Shared by all fonts and raised by `MarkAsDirty`; a changed number says that some font changed,
// not which one.
int32_t UIFont::s_nFontVersion = 0;
// Scratch space shared by all fonts: `RecalculateDynamicOffset` and `GetCharWidth` overwrite it,
// so its content doesn't outlast the next such call.
engine::CharacterInfo UIFont::mChar;

namespace {

// The fonts from `start` along the replacement links, each once. `loopAt` gets the font whose link
// closes a loop (none when the chain ends).
std::vector<UIFont*> Chain(const UIFont* start, const UIFont** loopAt = nullptr) {
  std::vector<UIFont*> out;
  const UIFont* f = start;
  while (f) {
    // With A -> B -> C -> A and a start at A, the fourth step meets A again: the result is A, B, C
    // and `loopAt` gets C. Without this test the walk would not end.
    if (std::find(out.begin(), out.end(), f) != out.end()) {
      if (loopAt) *loopAt = out.back();
      return out;
    }
    out.push_back(const_cast<UIFont*>(f));
    f = f->mReplacement.get();
  }
  if (loopAt) *loopAt = nullptr;
  return out;
}

std::string NameOf(const UIFont* f) { return f && f->gameObject() ? f->gameObject()->name() : std::string("?"); }

// Accepts the style as text or as a number. Unknown text gives Normal; a number is clamped, so 7
// becomes 3 and -1 becomes 0.
engine::FontStyle StyleFrom(const engine::ComponentData& d) {
  if (const auto* s = d.Find("mDynamicFontStyle")) {
    if (auto* text = std::get_if<std::string>(s)) {
      if (*text == "Bold") return engine::FontStyle::Bold;
      if (*text == "Italic") return engine::FontStyle::Italic;
      if (*text == "BoldAndItalic") return engine::FontStyle::BoldAndItalic;
      return engine::FontStyle::Normal;
    }
  }
  return static_cast<engine::FontStyle>(std::clamp<int64_t>(d.GetInt("mDynamicFontStyle", 0), 0, 3));
}

}  // namespace

void UIFont::RegisterTemplateComponent() {
  if (engine::TemplateComponents::Has("UIFont")) return;
  engine::TemplateComponents::Register("UIFont", [](engine::GameObject& go, const engine::ComponentData& d) {
    UIFont* f = go.AddComponent<UIFont>();
    f->mUVRect = d.GetRect("mUVRect", f->mUVRect);
    f->mSpacingX = static_cast<int32_t>(d.GetInt("mSpacingX", 0));
    f->mSpacingY = static_cast<int32_t>(d.GetInt("mSpacingY", 0));
    f->mPixelSize = std::clamp(static_cast<float>(d.GetFloat("mPixelSize", 1)), 0.25f, 4.0f);
    f->mDynamicFontSize = std::clamp(static_cast<int32_t>(d.GetInt("mDynamicFontSize", 16)), 4, 128);
    f->mDynamicFontStyle = StyleFrom(d);
    const std::string fontPath = d.GetString("mDynamicFont");
    if (!fontPath.empty()) {
      auto req = vorn::Assets::LoadAsset(fontPath, engine::AssetType::Of<engine::FontAsset>());
      auto asset = req ? engine::AssetCast<engine::FontAsset>(req->asset) : nullptr;
      if (asset && asset->font()) {
        f->mDynamicFont = asset->font();
        // The request is kept along with the font so that `OnDestroy` can give it back; in the
        // failing branch it is released at once and the font stays unset.
        f->fontRequest = req;
      } else {
        engine::Debug::LogError("UIFont " + go.name() + ": no font at " + fontPath +
                                (req && !req->error().empty() ? " (" + req->error() + ")" : std::string()));
        vorn::Assets::UnloadAsset(req);
      }
    }
    const std::string matPath = d.GetString("mMat");
    if (!matPath.empty()) {
      auto req = vorn::Assets::LoadAsset(matPath, engine::AssetType::Of<engine::MaterialAsset>());
      auto asset = req ? engine::AssetCast<engine::MaterialAsset>(req->asset) : nullptr;
      if (asset && asset->material()) {
        f->mMat = asset->material();
        f->materialRequest = req;
      } else {
        engine::Debug::LogError("UIFont " + go.name() + ": no material at " + matPath);
        vorn::Assets::UnloadAsset(req);
      }
    }
    // Comes last because the measurement needs the font, size and style read above.
    f->RecalculateDynamicOffset();
  });
}

void UIFont::OnDestroy() {
  vorn::Assets::UnloadAsset(fontRequest);
  vorn::Assets::UnloadAsset(materialRequest);
  fontRequest.reset();
  materialRequest.reset();
}

// The chain holds at least this font, so `back()` is valid. In a loop the end depends on the
// start: for A -> B -> C -> A it is C from A, but A from B.
UIFont* UIFont::ChainEndFrom(bool report) const {
  const UIFont* loopAt = nullptr;
  auto chain = Chain(this, &loopAt);
  if (loopAt && report)
    engine::Debug::LogError("UIFont " + NameOf(this) + ": the replacement chain loops at " + NameOf(loopAt) +
                            "; it ends there");
  return chain.back();
}

UIFont* UIFont::ChainEnd() { return ChainEndFrom(true); }
const UIFont* UIFont::ChainEnd() const { return ChainEndFrom(true); }

engine::Material* UIFont::material() {
  UIFont* end = ChainEnd();
  if (end->mMat) {
    engine::Font* df = end->mDynamicFont.get();
    // The custom material draws with the font's glyph texture, so it is pointed at the current one
    // on each read; a texture kept from an earlier call could be out of date after the font
    // changes it.
    if (df && df->material() != end->mMat.get()) end->mMat->set_mainTexture(df->material()->mainTexture());
    return end->mMat.get();
  }
  return end->mDynamicFont ? end->mDynamicFont->material() : nullptr;
}

void UIFont::set_material(engine::Material* value) {
  UIFont* end = ChainEnd();
  if (end->mMat.get() != value) {
    end->mPMA = -1;
    end->mMat = value;
    end->MarkAsDirty();
  }
}

float UIFont::pixelSize() { return ChainEnd()->mPixelSize; }

void UIFont::set_pixelSize(float value) {
  UIFont* end = ChainEnd();
  // Clamped before the comparison: asking for 9 when the size is already 4 changes nothing and
  // marks nothing dirty.
  value = std::clamp(value, 0.25f, 4.0f);
  if (end->mPixelSize != value) {
    end->mPixelSize = value;
    end->MarkAsDirty();
  }
}

engine::Texture2D* UIFont::texture() {
  engine::Material* m = material();
  return m ? m->mainTexture() : nullptr;
}

// Follows a single link instead of going to the chain end: with A -> B -> C, a call on A gives B's
// rectangle.
engine::Rect UIFont::uvRect() const { return mReplacement ? mReplacement->mUVRect : mUVRect; }

int32_t UIFont::horizontalSpacing() { return ChainEnd()->mSpacingX; }

void UIFont::set_horizontalSpacing(int32_t value) {
  UIFont* end = ChainEnd();
  if (end->mSpacingX != value) {
    end->mSpacingX = value;
    end->MarkAsDirty();
  }
}

int32_t UIFont::verticalSpacing() { return ChainEnd()->mSpacingY; }

void UIFont::set_verticalSpacing(int32_t value) {
  UIFont* end = ChainEnd();
  if (end->mSpacingY != value) {
    end->mSpacingY = value;
    end->MarkAsDirty();
  }
}

// Gives 0 when the chain end has no dynamic font, whereas `dynamicFontSize` returns the stored
// size regardless.
int32_t UIFont::size() {
  UIFont* end = ChainEnd();
  return end->mDynamicFont ? end->mDynamicFontSize : 0;
}

// Passing the font itself means no replacement. If the new font points straight back here, its
// link is cut and this one wins; a longer way back is refused and the present replacement stays.
void UIFont::set_replacement(UIFont* value) {
  UIFont* rep = value == this ? nullptr : value;
  if (mReplacement.get() == rep) return;
  if (rep && rep->mReplacement.get() == this) rep->mReplacement.reset();  // no two-font cycle
  if (rep && rep->References(this)) {
    // A longer loop (A -> B -> C -> A): the link that would close it is not made.
    engine::Debug::LogError("UIFont " + NameOf(this) + ": replacement " + NameOf(rep) +
                            " leads back to it; the loop is cut");
    return;
  }
  // Marks the old chain while it is still linked; the call after the assignment marks the new one.
  // Changing A -> B to A -> C thus raises the version by four: B and A, then C and A.
  if (mReplacement) MarkAsDirty();
  mReplacement = rep;
  MarkAsDirty();
}

engine::Font* UIFont::dynamicFont() { return ChainEnd()->mDynamicFont.get(); }

void UIFont::set_dynamicFont(engine::Font* value) {
  UIFont* end = ChainEnd();
  if (end->mDynamicFont.get() != value) {
    // A custom material set for the old font is dropped, so `material()` falls back to the new
    // font's own.
    if (end->mDynamicFont) end->set_material(nullptr);
    end->mDynamicFont = value;
    end->MarkAsDirty();
  }
}

int32_t UIFont::dynamicFontSize() { return ChainEnd()->mDynamicFontSize; }

void UIFont::set_dynamicFontSize(int32_t value) {
  UIFont* end = ChainEnd();
  value = std::clamp(value, 4, 128);
  if (end->mDynamicFontSize != value) {
    end->mDynamicFontSize = value;
    end->MarkAsDirty();
  }
}

engine::FontStyle UIFont::dynamicFontStyle() { return ChainEnd()->mDynamicFontStyle; }

void UIFont::set_dynamicFontStyle(engine::FontStyle value) {
  UIFont* end = ChainEnd();
  if (end->mDynamicFontStyle != value) {
    end->mDynamicFontStyle = value;
    end->MarkAsDirty();
  }
}

// Reads the texture from the font's own material and ignores `mMat`, unlike `texture()`.
engine::Texture2D* UIFont::dynamicTexture() {
  UIFont* end = ChainEnd();
  return end->mDynamicFont ? end->mDynamicFont->material()->mainTexture() : nullptr;
}

// The chain starts with this font, so a font references itself; null gives false.
bool UIFont::References(const UIFont* font) const {
  if (!font) return false;
  for (UIFont* f : Chain(this))
    if (f == font) return true;
  return false;
}

void UIFont::MarkAsDirty() {
  // The replacement first (and its own replacement before it), each font once.
  auto chain = Chain(this);
  // For A -> B -> C the order is C, B, A, and the version rises by three whether or not any offset
  // changed.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    (*it)->RecalculateDynamicOffset();
    ++s_nFontVersion;
  }
}

// Works on this font's own fields, not the chain end's. The offset is the top of the letter j plus
// the font size: a `maxY` of 12 at size 16 gives 28. Returns true only if the stored offset
// changed.
bool UIFont::RecalculateDynamicOffset() {
  if (!mDynamicFont) return false;
  // The glyph has to be requested at this size and style first, or the lookup below may not find
  // it.
  mDynamicFont->RequestCharactersInTexture(U"j", mDynamicFontSize, mDynamicFontStyle);
  mDynamicFont->GetCharacterInfo(U'j', mChar, mDynamicFontSize, mDynamicFontStyle);
  const float offset = static_cast<float>(mChar.maxY + mDynamicFontSize);
  if (offset != mDynamicFontOffset) {
    mDynamicFontOffset = offset;
    return true;
  }
  return false;
}

void UIFont::PrepareQueryText(const std::string& szText) {
  if (mDynamicFont) mDynamicFont->RequestCharactersInTexture(szText, mDynamicFontSize, mDynamicFontStyle);
}

// Only looks up: a glyph not yet requested at this size and style gives false, so call
// `PrepareQueryText` with the text beforehand.
bool UIFont::GetCharacterInfo(char32_t ch, engine::CharacterInfo& chInfo) {
  if (!mDynamicFont) return false;
  return mDynamicFont->GetCharacterInfo(ch, chInfo, mDynamicFontSize, mDynamicFontStyle);
}

int32_t UIFont::GetCharWidth(char32_t ch) {
  if (!mDynamicFont) return 0;
  if (!mDynamicFont->GetCharacterInfo(ch, mChar, mDynamicFontSize, mDynamicFontStyle)) {
    // Requested only after a miss, which spares known glyphs the request. If the second lookup
    // fails as well, the width is 0.
    mDynamicFont->RequestCharactersInTexture(std::u32string(1, ch), mDynamicFontSize, mDynamicFontStyle);
    if (!mDynamicFont->GetCharacterInfo(ch, mChar, mDynamicFontSize, mDynamicFontStyle)) return 0;
  }
  return mChar.advance;
}

// Adds this font's own `mSpacingY` to the chain end's size: 16 and 2 give 18.
int32_t UIFont::GetFontHeight() { return size() + mSpacingY; }

}  // namespace emberlyn
