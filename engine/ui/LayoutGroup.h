#pragma once
// Automatic layout of canvas elements: vertical and horizontal layout groups, the content-size fitter
// and layout elements with preferred sizes.
//
// A layout group places its active children one after the other from its padded top-left corner
// (anchors and pivot of each child at the top left), each child at its preferred size along the
// group's axis when childControl is on for that axis. A content-size fitter sets its rectangle to
// the preferred size of its layout group (or of its element). Layout happens when asked for
// (LayoutRebuilder::ForceRebuildLayoutImmediate) and in the late-frame hook of a group marked dirty.
#include "engine/core/Component.h"
#include "engine/math/Types.h"
#include "engine/ui/RectTransform.h"

namespace engine {

// Implemented by components that know their own size (text, images, layout groups, LayoutElement).
class ILayoutElement {
 public:
  virtual ~ILayoutElement() = default;
  virtual float preferredWidth() const = 0;
  virtual float preferredHeight() const = 0;
};

// Fixed preferred sizes for an element (a negative value: not set).
class LayoutElement : public Component, public ILayoutElement {
 public:
  EMBERLYN_CLONEABLE(LayoutElement)
  float preferredWidthValue = -1;
  float preferredHeightValue = -1;
  float preferredWidth() const override { return preferredWidthValue; }
  float preferredHeight() const override { return preferredHeightValue; }
};

struct RectOffset {
  float left = 0, right = 0, top = 0, bottom = 0;
};

class HorizontalOrVerticalLayoutGroup : public Component, public ILayoutElement {
 public:
  RectOffset padding;
  float spacing = 0;
  bool childControlWidth = false;
  bool childControlHeight = true;

  // Places the children now.
  void SetLayout();
  void SetDirty() { dirty_ = true; }
  float preferredWidth() const override { return Preferred(0); }
  float preferredHeight() const override { return Preferred(1); }
  void LateUpdate() override {
    if (dirty_) SetLayout();
  }

 protected:
  explicit HorizontalOrVerticalLayoutGroup(int axis) : axis_(axis) {}
  HorizontalOrVerticalLayoutGroup(const HorizontalOrVerticalLayoutGroup&) = default;

 private:
  float Preferred(int axis) const;
  int axis_;  // 0: children side by side; 1: one below the other
  bool dirty_ = true;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  EMBERLYN_CLONEABLE(HorizontalLayoutGroup)
  HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(0) {}
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  EMBERLYN_CLONEABLE(VerticalLayoutGroup)
  VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(1) {}
};

class ContentSizeFitter : public Component {
 public:
  EMBERLYN_CLONEABLE(ContentSizeFitter)
  enum class FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };
  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;
  void SetLayout();
  void LateUpdate() override { SetLayout(); }
};

// The preferred size of an object: the largest a layout element on it asks for, else its size.
Vector2 PreferredSizeOf(const GameObject* go);

struct LayoutRebuilder {
  // Lays out the tree under rect, children first (so that a parent sees their new sizes), then fits.
  static void ForceRebuildLayoutImmediate(RectTransform* rect);
};

}  // namespace engine
