#pragma once
// A list of draw commands run by a camera at a named point of its frame (Camera::AddCommandBuffer).
// Recording costs no drawing: a camera runs its buffers only when a frame is drawn.
#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Types.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace engine {

// Where a camera runs its command buffers, in the order a frame passes them: the scene's meshes
// are drawn between BeforeScene and AfterScene; the HUD uses AfterImageEffects. Screen-space
// overlays (canvases) are drawn after AfterEverything.
enum class CameraEvent {
  BeforeScene = 0,
  AfterScene = 1,
  BeforeImageEffects = 2,
  AfterImageEffects = 3,
  AfterEverything = 4
};
inline constexpr int kCameraEventCount = 5;
const char* CameraEventName(CameraEvent e);

class CommandBuffer final : public Object {
 public:
  // One recorded draw, as the inspection API lists it.
  struct Draw {
    Handle<Mesh> mesh;
    Matrix4x4 matrix;
    Handle<Material> material;
    int subMesh = 0;
  };
  // Bytes one DrawMesh command takes in the buffer (mesh id, sub-mesh, material id, 4 x 4 matrix).
  static constexpr size_t kDrawMeshBytes = 3 * sizeof(int32_t) + 16 * sizeof(float);

  // Engine-owned buffer.
  static CommandBuffer* Create(std::string name = {});
  explicit CommandBuffer(std::string name = {});

  void Clear();
  // Null mesh or material: nothing is recorded.
  void DrawMesh(Mesh* mesh, const Matrix4x4& matrix, Material* material, int subMesh = 0);
  size_t sizeInBytes() const { return draws_.size() * kDrawMeshBytes; }
  const std::vector<Draw>& draws() const { return draws_; }

 private:
  std::vector<Draw> draws_;
};

}  // namespace engine
