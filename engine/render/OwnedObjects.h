#pragma once
// Engine-owned render objects (meshes, materials, textures and command buffers made at run time with
// T::Create): they live until Object::Destroy (end of the frame) or DestroyImmediate, or until
// Engine::Reset. Their memory is freed at the end of the frame they died in, so a raw pointer taken
// this frame stays readable until then; keep Handle<T> across frames.
#include <memory>
#include <utility>

#include "engine/core/Object.h"

namespace engine {

class OwnedObjects {
 public:
  template <class T, class... A>
  static T* Make(A&&... args) {
    auto p = std::make_unique<T>(std::forward<A>(args)...);
    T* raw = p.get();
    Adopt(std::move(p));
    return raw;
  }
  // Takes ownership of an object made elsewhere.
  static void Adopt(std::unique_ptr<Object> obj);
  // Frees the objects that died (runs at the end of every frame and on Reset).
  static void Sweep();
  // Live owned objects (tests).
  static size_t count();
};

}  // namespace engine
