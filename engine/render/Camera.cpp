/*
 * Tracks the existing cameras, converts points between world, viewport and screen space, and keeps
 * lists of command buffers per camera event. Constructors and destructors maintain a shared
 * registry, which main and allCameras filter down to usable cameras. The projections combine the
 * object's transform, stripped of scale, with the field of view and the current screen size, so
 * nothing is cached between calls except the last Euler angles set.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/app/Application.h"
#include "engine/core/GameObject.h"

namespace engine {
namespace {
std::vector<Camera*>& Registry() {
  // Allocated once and never deleted, so a camera destroyed during static teardown can still
  // remove itself.
  static auto* cams = new std::vector<Camera*>();
  return *cams;
}
bool Usable(const Camera* c) {
  return c->enabled() && c->gameObject() && c->gameObject()->activeInHierarchy() && !c->destroyRequested();
}
}  // namespace

Camera::Camera() { Registry().push_back(this); }

Camera::~Camera() { std::erase(Registry(), this); }

Camera* Camera::main() {
  // With several tagged cameras the one constructed first wins, since the registry keeps
  // construction order.
  for (Camera* c : Registry())
    if (Usable(c) && c->gameObject()->tag == kMainCameraTag) return c;
  return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
  std::vector<Camera*> out;
  for (Camera* c : Registry())
    if (Usable(c)) out.push_back(c);
  return out;
}

Vector3 Camera::position() const { return gameObject() ? gameObject()->position() : Vector3{}; }

void Camera::set_position(Vector3 world) {
  if (gameObject()) gameObject()->set_position(world);
}

Vector3 Camera::eulerAngles() const {
  if (!gameObject()) return euler_;
  const Quaternion& q = gameObject()->localRotation;
  // While the rotation still equals the one set here, the angles come back as given: 370 reads as
  // 370, not as an equivalent angle. Once other code has turned the object, they are derived from
  // the quaternion.
  return q == eulerRotation_ ? euler_ : q.eulerAngles();
}

void Camera::set_eulerAngles(Vector3 degrees) {
  euler_ = degrees;
  eulerRotation_ = Quaternion::Euler(degrees);
  if (gameObject()) gameObject()->localRotation = eulerRotation_;
}

// At least 1, so that aspect and ScreenToWorldPoint never divide by zero.
int Camera::pixelWidth() const { return std::max(1, Screen::width); }
int Camera::pixelHeight() const { return std::max(1, Screen::height); }
float Camera::aspect() const { return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight()); }

Matrix4x4 Camera::cameraToWorldMatrix() const {
  if (!gameObject()) return Matrix4x4::identity();
  Matrix4x4 m = gameObject()->localToWorldMatrix();
  // The view ignores the object's scale: normalise the three axes.
  for (int col = 0; col < 3; ++col) {
    float len = std::sqrt(m.at(0, col) * m.at(0, col) + m.at(1, col) * m.at(1, col) + m.at(2, col) * m.at(2, col));
    // An axis scaled to almost nothing is left as it is, which avoids dividing by zero.
    if (len > 1e-8f)
      for (int row = 0; row < 3; ++row) m.at(row, col) /= len;
  }
  return m;
}

Matrix4x4 Camera::worldToCameraMatrix() const { return cameraToWorldMatrix().inverse(); }

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  Vector3 p = worldToCameraMatrix().MultiplyPoint3x4(world);
  // t is half the view height at depth 1. With a 90 degree field of view t is 1, so at aspect 2
  // the camera-space point (5, 0, 10) gives nx 0.25 and viewport (0.625, 0.5, 10).
  float t = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
  // A point in the camera's own plane gets a tiny depth of the same sign, to keep the divisions
  // below finite.
  if (std::fabs(p.z) < 1e-12f) p.z = p.z < 0 ? -1e-12f : 1e-12f;
  float nx = p.x / (p.z * t * aspect());
  float ny = p.y / (p.z * t);
  return {(nx + 1) * 0.5f, (ny + 1) * 0.5f, p.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  Vector3 v = WorldToViewportPoint(world);
  return {v.x * pixelWidth(), v.y * pixelHeight(), v.z};
}

// Undoes WorldToScreenPoint; screen.z is the depth in front of the camera, so 0 yields the camera
// position. On a 200x100 screen at 90 degrees, (150, 50, 10) becomes (10, 0, 10) in camera space.
Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
  float t = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
  float nx = screen.x / pixelWidth() * 2 - 1;
  float ny = screen.y / pixelHeight() * 2 - 1;
  Vector3 p{nx * screen.z * t * aspect(), ny * screen.z * t, screen.z};
  return cameraToWorldMatrix().MultiplyPoint3x4(p);
}

void Camera::AddCommandBuffer(CameraEvent evt, CommandBuffer* buffer) {
  if (!buffer) return;
  auto& list = buffers_[static_cast<int>(evt)];
  // Adding a buffer again moves it to the end instead of listing it twice; dead handles are
  // dropped on the way.
  std::erase_if(list, [buffer](const Handle<CommandBuffer>& h) { return !h || h.get() == buffer; });
  list.emplace_back(buffer);
}

void Camera::RemoveCommandBuffer(CameraEvent evt, CommandBuffer* buffer) {
  std::erase_if(buffers_[static_cast<int>(evt)], [buffer](const Handle<CommandBuffer>& h) { return !h || h.get() == buffer; });
}

void Camera::RemoveCommandBuffers(CameraEvent evt) { buffers_[static_cast<int>(evt)].clear(); }

void Camera::RemoveAllCommandBuffers() {
  for (auto& l : buffers_) l.clear();
}

std::vector<CommandBuffer*> Camera::GetCommandBuffers(CameraEvent evt) const {
  std::vector<CommandBuffer*> out;
  for (auto& h : buffers_[static_cast<int>(evt)])
    if (h) out.push_back(h.get());
  return out;
}

int Camera::commandBufferCount() const {
  int n = 0;
  for (auto& l : buffers_)
    for (auto& h : l)
      if (h) ++n;
  return n;
}

}  // namespace engine
