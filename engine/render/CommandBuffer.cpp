/*
 * Records mesh draws into a list that is walked when a frame is drawn; nothing here draws. Each
 * entry copies the matrix but holds mesh and material by handle, so either may be destroyed
 * between recording and drawing.
 */
#include "engine/render/CommandBuffer.h"

#include "engine/render/OwnedObjects.h"

namespace engine {

const char* CameraEventName(CameraEvent e) {
  switch (e) {
    case CameraEvent::BeforeScene:
      return "before scene";
    case CameraEvent::AfterScene:
      return "after scene";
    case CameraEvent::BeforeImageEffects:
      return "before image effects";
    case CameraEvent::AfterImageEffects:
      return "after image effects";
    case CameraEvent::AfterEverything:
      return "after everything";
  }
  // Reached only by a value outside the enum, such as a cast integer.
  return "unknown";
}

CommandBuffer* CommandBuffer::Create(std::string name) { return OwnedObjects::Make<CommandBuffer>(std::move(name)); }

CommandBuffer::CommandBuffer(std::string name) : Object(std::move(name)) {}

// Running a buffer does not empty it, so draws pile up until this is called.
void CommandBuffer::Clear() { draws_.clear(); }

void CommandBuffer::DrawMesh(Mesh* mesh, const Matrix4x4& matrix, Material* material, int subMesh) {
  if (!mesh || !material) return;
  draws_.push_back(Draw{Handle<Mesh>(mesh), matrix, Handle<Material>(material), subMesh});
}

}  // namespace engine
