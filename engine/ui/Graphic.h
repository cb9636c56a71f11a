#pragma once
// Visible canvas elements: the Graphic base (colour, raycast target, material, dirty marks) and the
// image and text elements.
#include <string>

#include "engine/core/Component.h"
#include "engine/math/Types.h"
#include "engine/render/Material.h"
#include "engine/ui/LayoutGroup.h"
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

  void Awake() override { RectTransform::Of(gameObject()); }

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

  float fillAmount() const { return fillAmount_; }
  void set_fillAmount(float v);
  void SetNativeSize();

 private:
  float fillAmount_ = 1;
};

enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };
enum class TextAnchor {
  UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};

class Text : public Graphic, public ILayoutElement {
 public:
  EMBERLYN_CLONEABLE(Text)
  std::string font = "NotoSansCJK";
  int fontSize = 14;
  FontStyle fontStyle = FontStyle::Normal;
  float lineSpacing = 1;
  bool supportRichText = true;
  TextAnchor alignment = TextAnchor::UpperLeft;

  const std::string& text() const { return text_; }
  void set_text(std::string t);

  // Size the text needs unwrapped (width) and wrapped in the element's width (height).
  float preferredWidth() const override;
  float preferredHeight() const override;

 private:
  std::string text_;
};

}  // namespace engine
