#pragma once
// The HUD font: a component on the HUD font asset carrying the dynamic font and its drawing
// settings. Most properties are read and written on the chain end: the font reached by following
// `replacement` until a font has none. A chain that loops is cut with an error where it closes.
//
// Template component "UIFont" fields: mMat (material asset path), mUVRect (rect), mSpacingX,
// mSpacingY (int), mPixelSize (float), mDynamicFont (font asset path), mDynamicFontSize (int),
// mDynamicFontStyle (int 0..3 or "Normal" / "Bold" / "Italic" / "BoldAndItalic").
#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/font/Font.h"
#include "engine/render/Material.h"
#include "resources/AssetRequest.h"

namespace emberlyn {

class UIFont : public engine::Component {
 public:
  // Registers the "UIFont" template component (once).
  static void RegisterTemplateComponent();

  engine::Material* material();
  void set_material(engine::Material* value);
  float pixelSize();
  void set_pixelSize(float value);
  engine::Texture2D* texture();
  engine::Rect uvRect() const;
  void set_uvRect(engine::Rect) {}
  std::string spriteName() const { return {}; }
  void set_spriteName(const std::string&) {}
  int32_t horizontalSpacing();
  void set_horizontalSpacing(int32_t value);
  int32_t verticalSpacing();
  void set_verticalSpacing(int32_t value);
  bool isValid() const { return static_cast<bool>(mDynamicFont); }
  bool isDynamic() const { return isValid(); }
  int32_t size();
  UIFont* replacement() const { return mReplacement.get(); }
  void set_replacement(UIFont* value);
  engine::Font* dynamicFont();
  void set_dynamicFont(engine::Font* value);
  int32_t dynamicFontSize();
  void set_dynamicFontSize(int32_t value);
  engine::FontStyle dynamicFontStyle();
  void set_dynamicFontStyle(engine::FontStyle value);
  float dynamicFontOffset() const { return mDynamicFontOffset; }
  engine::Texture2D* dynamicTexture();

  bool References(const UIFont* font) const;
  void MarkAsDirty();
  bool RecalculateDynamicOffset();
  void PrepareQueryText(const std::string& szText);
  bool GetCharacterInfo(char32_t ch, engine::CharacterInfo& chInfo);
  int32_t GetCharWidth(char32_t ch);
  int32_t GetFontHeight();

  // The chain end (this font when it has no replacement).
  UIFont* ChainEnd();
  const UIFont* ChainEnd() const;

  static int32_t s_nFontVersion;

  // Fields.
  engine::Handle<engine::Material> mMat;
  engine::Rect mUVRect{0, 0, 1, 1};
  int32_t mSpacingX = 0;
  int32_t mSpacingY = 0;
  engine::Handle<UIFont> mReplacement;
  float mPixelSize = 1;
  engine::Handle<engine::Font> mDynamicFont;
  int32_t mDynamicFontSize = 16;
  engine::FontStyle mDynamicFontStyle = engine::FontStyle::Normal;
  float mDynamicFontOffset = 0;
  int32_t mPMA = -1;
  bool mSpriteSet = false;
  static engine::CharacterInfo mChar;

  // The asset requests of the font and material this component was built with (released with it).
  vorn::AssetRequestPtr fontRequest;
  vorn::AssetRequestPtr materialRequest;
  void OnDestroy() override;

 private:
  UIFont* ChainEndFrom(bool report) const;
};

}  // namespace emberlyn
