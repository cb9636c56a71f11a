#pragma once
// A perspective camera on a scene object. The object's placement gives the view (x right, y up,
// looking along +z); position() and eulerAngles() read back exactly what was set through them.
//
// Screen points are in pixels of the screen (Screen::width x Screen::height), origin bottom-left;
// a screen point's z is the depth: the distance along the camera's forward axis in world units.
#include <array>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Types.h"
#include "engine/render/CommandBuffer.h"

namespace engine {

class Camera final : public Component {
 public:
  static constexpr const char* kMainCameraTag = "MainCamera";

  Camera();
  ~Camera() override;

  // The first enabled camera on an active object tagged "MainCamera" (creation order), or null.
  static Camera* main();
  // Every enabled camera on an active object, creation order.
  static std::vector<Camera*> allCameras();

  float fieldOfView = 60;  // vertical, degrees
  // Half the view's height in world units for an orthographic view (kept for tweens and scripts;
  // the rasteriser draws every camera in perspective).
  float orthographicSize = 5;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  Color backgroundColor{0.12f, 0.14f, 0.18f, 1};

  // World placement of the camera's object. Euler angles are kept as given (not re-derived from
  // the rotation) as long as the object's rotation was not changed some other way.
  Vector3 position() const;
  void set_position(Vector3 world);
  Vector3 eulerAngles() const;
  void set_eulerAngles(Vector3 degrees);

  int pixelWidth() const;
  int pixelHeight() const;
  float aspect() const;

  Matrix4x4 worldToCameraMatrix() const;  // world -> camera space (+z forward)
  Matrix4x4 cameraToWorldMatrix() const;
  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;   // screen.z = depth
  Vector3 WorldToViewportPoint(Vector3 world) const;  // 0..1 across the screen, z = depth

  // Command buffers: run at their event in attachment order. Adding a buffer that is attached to
  // that event already moves it to the end. Destroyed buffers drop out.
  void AddCommandBuffer(CameraEvent evt, CommandBuffer* buffer);
  void RemoveCommandBuffer(CameraEvent evt, CommandBuffer* buffer);
  void RemoveCommandBuffers(CameraEvent evt);
  void RemoveAllCommandBuffers();
  std::vector<CommandBuffer*> GetCommandBuffers(CameraEvent evt) const;
  int commandBufferCount() const;

 private:
  // The view's matrices and projection factors, rebuilt only when what they are computed from (the
  // placement of the camera's object and its parents, the field of view, the screen size) changed,
  // compared bit for bit: every title and draw of a frame projects through one computation.
  struct View {
    Matrix4x4 toWorld, toCamera;
    float tanHalfFov = 0, aspect = 1;
  };
  struct Placement {
    const GameObject* object = nullptr;
    Vector3 position, scale;
    Quaternion rotation;
  };
  static constexpr int kKeyLevels = 8;  // deeper hierarchies are computed on every call
  const View& CurrentView() const;

  mutable View view_;
  mutable Placement key_[kKeyLevels];
  mutable int keyLevels_ = -1;  // -1: nothing cached
  mutable float keyFov_ = 0;
  mutable int keyWidth_ = 0, keyHeight_ = 0;
  std::array<std::vector<Handle<CommandBuffer>>, kCameraEventCount> buffers_;
  Vector3 euler_{0, 0, 0};
  Quaternion eulerRotation_;  // the rotation euler_ produced; another rotation means euler_ is stale
};

}  // namespace engine
