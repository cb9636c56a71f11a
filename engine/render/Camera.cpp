/*
 * Tracks the existing cameras for lookup, converts points between world, viewport and screen
 * space, and holds lists of command buffers per camera event. The matrices and point conversions
 * all go through CurrentView, which rebuilds its cached matrices when the object chain, field of
 * view or screen size changes. Command buffers are kept as handles, so one that has gone away is
 * skipped when read and swept out on a later add or remove.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/app/Application.h"
#include "engine/core/GameObject.h"

namespace engine {
namespace {
// Allocated once and never freed, so a camera destroyed during program exit can still remove
// itself.
std::vector<Camera*>& Registry() {
  static auto* cams = new std::vector<Camera*>();
  return *cams;
}
// Stricter than ==: 0.0 and -0.0 differ, while a NaN with the same bits matches and does not force
// a rebuild.
template <class T>
bool SameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}
bool Usable(const Camera* c) {
  return c->enabled() && c->gameObject() && c->gameObject()->activeInHierarchy() && !c->destroyRequested();
}
}  // namespace

Camera::Camera() { Registry().push_back(this); }

Camera::~Camera() { std::erase(Registry(), this); }

// With several usable cameras carrying the tag, the one constructed first wins.
Camera* Camera::main() {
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

// Many angle triples give the same rotation, so the angles last set are returned while the
// object's rotation still equals theirs: after setting (0, 370, 0), y reads 370. Unlike position,
// this is the local rotation.
Vector3 Camera::eulerAngles() const {
  if (!gameObject()) return euler_;
  const Quaternion& q = gameObject()->localRotation;
  return q == eulerRotation_ ? euler_ : q.eulerAngles();
}

void Camera::set_eulerAngles(Vector3 degrees) {
  euler_ = degrees;
  eulerRotation_ = Quaternion::Euler(degrees);
  if (gameObject()) gameObject()->localRotation = eulerRotation_;
}

// The floor of 1 keeps aspect from dividing by zero when the screen has no size.
int Camera::pixelWidth() const { return std::max(1, Screen::width); }
int Camera::pixelHeight() const { return std::max(1, Screen::height); }
float Camera::aspect() const { return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight()); }

// The result refers to the cache itself, so a later call may overwrite it.
const Camera::View& Camera::CurrentView() const {
  const int w = pixelWidth(), h = pixelHeight();
  // The cached view holds while every level of the placement is as it was, bit for bit.
  if (keyLevels_ >= 0 && w == keyWidth_ && h == keyHeight_ && SameBits(fieldOfView, keyFov_)) {
    int level = 0;
    bool same = true;
    for (const GameObject* g = gameObject(); g && same; g = g->parent(), ++level)
      same = level < keyLevels_ && g == key_[level].object && SameBits(g->localPosition, key_[level].position) &&
             SameBits(g->localRotation, key_[level].rotation) && SameBits(g->localScale, key_[level].scale);
    // The level count catches a chain that got shorter: keyed with 3 levels and now 2, both match
    // but 2 != 3, so the view is rebuilt.
    if (same && level == keyLevels_) return view_;
  }
  int levels = 0;
  for (const GameObject* g = gameObject(); g; g = g->parent()) {
    // Tested before the write, so a chain of exactly kKeyLevels still fits and no entry past that
    // is touched.
    if (levels == kKeyLevels) {
      levels = -1;  // too deep to key: worked out on every call
      break;
    }
    Placement& p = key_[levels++];
    p.object = g;
    p.position = g->localPosition;
    p.scale = g->localScale;
    p.rotation = g->localRotation;
  }
  keyLevels_ = levels;
  keyFov_ = fieldOfView;
  keyWidth_ = w;
  keyHeight_ = h;
  Matrix4x4 m = Matrix4x4::identity();
  if (gameObject()) {
    m = gameObject()->localToWorldMatrix();
    // The view ignores the object's scale: normalise the three axes.
    for (int col = 0; col < 3; ++col) {
      float len = std::sqrt(m.at(0, col) * m.at(0, col) + m.at(1, col) * m.at(1, col) + m.at(2, col) * m.at(2, col));
      // An axis scaled to almost nothing is left as it is, to avoid dividing by zero. Otherwise a
      // scale of 2 turns column (2, 0, 0) into (1, 0, 0), which keeps depths in world units.
      if (len > 1e-8f)
        for (int row = 0; row < 3; ++row) m.at(row, col) /= len;
    }
  }
  view_.toWorld = m;
  view_.toCamera = m.inverse();
  view_.tanHalfFov = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
  view_.aspect = static_cast<float>(w) / static_cast<float>(h);
  return view_;
}

Matrix4x4 Camera::cameraToWorldMatrix() const { return CurrentView().toWorld; }

Matrix4x4 Camera::worldToCameraMatrix() const { return CurrentView().toCamera; }

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  const View& v = CurrentView();
  // MultiplyPoint3x4 written out (the same sums in the same order), for the titles' per-frame use.
  const Matrix4x4& m = v.toCamera;
  Vector3 p{m.at(0, 0) * world.x + m.at(0, 1) * world.y + m.at(0, 2) * world.z + m.at(0, 3),
            m.at(1, 0) * world.x + m.at(1, 1) * world.y + m.at(1, 2) * world.z + m.at(1, 3),
            m.at(2, 0) * world.x + m.at(2, 1) * world.y + m.at(2, 2) * world.z + m.at(2, 3)};
  const float t = v.tanHalfFov;
  // Keeps the divisions below finite for a point in the camera's own plane.
  if (std::fabs(p.z) < 1e-12f) p.z = p.z < 0 ? -1e-12f : 1e-12f;
  float nx = p.x / (p.z * t * v.aspect);
  float ny = p.y / (p.z * t);
  return {(nx + 1) * 0.5f, (ny + 1) * 0.5f, p.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  Vector3 v = WorldToViewportPoint(world);
  return {v.x * pixelWidth(), v.y * pixelHeight(), v.z};
}

// Inverse of WorldToScreenPoint, with screen.z as the depth from the camera. On an 800 x 400
// screen with t = 1, (500, 300, 10) gives nx 0.25 and ny 0.5, hence (5, 5, 10) in camera space. A
// depth of 0 gives the camera's position for any pixel.
Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
  const View& v = CurrentView();
  const float t = v.tanHalfFov;
  float nx = screen.x / pixelWidth() * 2 - 1;
  float ny = screen.y / pixelHeight() * 2 - 1;
  Vector3 p{nx * screen.z * t * v.aspect, ny * screen.z * t, screen.z};
  return v.toWorld.MultiplyPoint3x4(p);
}

void Camera::AddCommandBuffer(CameraEvent evt, CommandBuffer* buffer) {
  if (!buffer) return;
  auto& list = buffers_[static_cast<int>(evt)];
  // Adding a buffer already listed for this event moves it to the end instead of listing it twice.
  std::erase_if(list, [buffer](const Handle<CommandBuffer>& h) { return !h || h.get() == buffer; });
  list.emplace_back(buffer);
}

// Other events keep the buffer if it is listed there too.
void Camera::RemoveCommandBuffer(CameraEvent evt, CommandBuffer* buffer) {
  std::erase_if(buffers_[static_cast<int>(evt)],
                [buffer](const Handle<CommandBuffer>& h) { return !h || h.get() == buffer; });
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

// A buffer attached to two events counts twice.
int Camera::commandBufferCount() const {
  int n = 0;
  for (auto& l : buffers_)
    for (auto& h : l)
      if (h) ++n;
  return n;
}

}  // namespace engine
