#pragma once
// Visible canvas elements: the Graphic base (colour, raycast target, material, dirty marks) and the
// image and text elements.
#include <string>

#include "engine/core/Component.h"
#include "engine/math/Types.h"
#include "engine/render/Material.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/CanvasRenderer.h"
#include "engine/ui/TextGenerator.h"
#include "engine/ui/RectTransform.h"

namespace engine {

// Implemented by components that refine where their element can be hit (the event system asks every
// such component on the graphic's object and its parents).
class ICanvasRaycastFilter {
 public:
  virtual ~ICanvasRaycastFilter() = default;
  virtual bool IsRaycastLocationValid(Vector2 screenPoint) = 0;
};

class Graphic : public Component {
 public:
  Color color{1, 1, 1, 1};
  bool raycastTarget = true;
  Handle<Material> material;      // none = the default UI material
  Handle<Texture2D> mainTexture;  // none = white

  RectTransform* rectTransform() const { return RectTransform::Of(gameObject()); }
  // The element is hit at this screen point (inside its rectangle and accepted by every filter).
  virtual bool Raycast(Vector2 screenPoint) const;

  void SetVerticesDirty() { ++verticesDirty_; }
  void SetMaterialDirty() { ++materialDirty_; }
  void SetAllDirty() {
    SetVerticesDirty();
    SetMaterialDirty();
  }
  int verticesDirtyCount() const { return verticesDirty_; }
  int materialDirtyCount() const { return materialDirty_; }

  void Awake() override;

  // Fills the element's mesh (its rectangle's frame): the default is one quad over the rectangle
  // in the graphic's colour.
  virtual void OnPopulateMesh(VertexHelper& vh);
  // The texture the mesh samples (none: white).
  virtual Texture2D* mainTextureForDraw() const { return mainTexture.get(); }
  // Fills the mesh, runs the object's mesh effects in component order and hands the result, the
  // material and the texture to the canvas renderer. The canvas drawing calls it for every frame it
  // draws.
  void UpdateGeometry();
  CanvasRenderer* canvasRenderer() const;

 private:
  int verticesDirty_ = 0;
  int materialDirty_ = 0;
};

class Image : public Graphic {
 public:
  EMBERLYN_CLONEABLE(Image)
  enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
  std::string sprite;  // sprite name
  Type type = Type::Simple;
  bool preserveAspect = false;
  Vector2 spriteSize{0, 0};  // pixel size of the sprite, for SetNativeSize

  // Filled images show fillAmount of the rectangle, from fillOrigin (0: left or bottom, 1: right or
  // top) along fillMethod.
  enum class FillMethod { Horizontal = 0, Vertical = 1 };
  FillMethod fillMethod = FillMethod::Horizontal;
  int fillOrigin = 0;

  float fillAmount() const { return fillAmount_; }
  void set_fillAmount(float v);
  void SetNativeSize();
  void OnPopulateMesh(VertexHelper& vh) override;

 private:
  float fillAmount_ = 1;
};

class Text : public Graphic, public ILayoutElement {
 public:
  EMBERLYN_CLONEABLE(Text)
  // Font family (installed font, see FontByName); empty: the default UI font.
  std::string font;
  int fontSize = 14;
  FontStyle fontStyle = FontStyle::Normal;
  float lineSpacing = 1;
  bool supportRichText = true;
  TextAnchor alignment = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;

  const std::string& text() const { return text_; }
  void set_text(std::string t);
  Font* fontObject() const { return FontByName(font); }
  TextGenerationSettings GetGenerationSettings(Vector2 extents) const;
  // The text laid out in the element's rectangle as it is now (lines, characters, vertices).
  const TextGenerator& cachedTextGenerator();

  // Size the text needs unwrapped (width) and wrapped in the element's width (height).
  float preferredWidth() const override;
  float preferredHeight() const override;
  void OnPopulateMesh(VertexHelper& vh) override;
  Texture2D* mainTextureForDraw() const override;
  void OnDestroy() override;

 private:
  // The font whose "texture rebuilt" notice marks this text's vertices dirty (its glyph UVs moved).
  // A copy (a cloned text) starts unsubscribed.
  struct FontWatch {
    Handle<Font> font;
    int id = 0;
    FontWatch() = default;
    FontWatch(const FontWatch&) {}
    FontWatch& operator=(const FontWatch&) { return *this; }
  };
  void WatchFont(Font* f);

  std::string text_;
  TextGenerator generator_;
  FontWatch watch_;
};

}  // namespace engine
