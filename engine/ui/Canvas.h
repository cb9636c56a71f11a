#pragma once
// Root of a tree of canvas elements. The event system hit-tests the graphics of every active root
// canvas, canvases in ascending sortingOrder (then creation order), each canvas's graphics in draw
// order (depth first, children after their parent, in sibling order).
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Types.h"

namespace engine {

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas : public Component {
 public:
  EMBERLYN_CLONEABLE(Canvas)
  int sortingOrder = 0;
  int sortingLayerID = 0;
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  bool overrideSorting = false;

  // No canvas above this one.
  bool isRootCanvas() const;
  // Live canvases in hit-test order (see above); root canvases only.
  static std::vector<Canvas*> RootCanvasesInOrder();

  void Awake() override;
  void OnDestroy() override;

 private:
  int order_ = 0;
};

class CanvasScaler : public Component {
 public:
  EMBERLYN_CLONEABLE(CanvasScaler)
  enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1, ConstantPhysicalSize = 2 };
  ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
  Vector2 referenceResolution{800, 600};
  float matchWidthOrHeight = 0;
};

}  // namespace engine
