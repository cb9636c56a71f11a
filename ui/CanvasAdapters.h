#pragma once
// Canvas elements that follow world objects or adapt to the screen size, and screen captures.
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Types.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace emberlyn {

// Keeps a canvas element over a world object.
class UGUIFollowtarget : public engine::Component {
 public:
  engine::Handle<engine::Camera> _mainCam;
  engine::Handle<engine::GameObject> _targetTransform;
  engine::Handle<engine::RectTransform> _cavasTrans;

  static UGUIFollowtarget* Get(engine::GameObject* go);
  void SetTarget(engine::GameObject* target);
  void SetCam(engine::Camera* cam) { _mainCam = cam; }
  void SetCanvasTrans(engine::RectTransform* canvasTrans) { _cavasTrans = canvasTrans; }
  // Written by the scene data or the scripts; writing follows the new target at once.
  engine::GameObject* Target() const { return _target.get(); }
  void set_Target(engine::GameObject* target) { SetTarget(target); }

  void Awake() override;
  void Update() override;

 private:
  engine::Handle<engine::GameObject> _target;
};

class RectTransformUtils {
 public:
  // Width and height of the computed rectangle; (0, 0) without one.
  static engine::Vector2 GetRealSize(engine::RectTransform* transform);
};

// Scales the layout rectangle once, from the screen size the layout was made for.
class ScaleWithScreen : public engine::Component {
 public:
  engine::Vector2 StandardSize{1920, 1080};
  void Awake() override;
};

// Fits the canvas scaler to the width or the height, whichever the screen's aspect needs.
class DynamicCanvasScaler : public engine::Component {
 public:
  void Awake() override;
};

class UguiScaler : public engine::Component {
 public:
  engine::Vector2 Factor{1, 1};
  bool Start = false;
  void Update() override;
};

class CameraUtil {
 public:
  using Finished = std::function<void(bool ok, const std::string& pathOrError)>;
  // Scripts name a capture by a relative file name: it is written below
  // <persistent data>/captures/, ".png" added when missing. Absolute names, ".." and empty parts are
  // refused. Returns the full path, or empty with *error set.
  static std::string ResolveCapturePath(const std::string& filename, std::string* error);
  // Draws and captures the screen now and writes the PNG (temporary name, then rename). Throws
  // std::runtime_error with the reason on failure.
  static std::string CaptureScreenToFile(const std::string& filename);
  // At the end of this frame (after all drawing), then onFinish one frame later, with the result.
  static void CaptureScreenToFileAsyns(const std::string& filename, Finished onFinish);
};

// Lets scene data place the adapters by type name.
void RegisterCanvasAdapterTemplateComponents();

}  // namespace emberlyn
