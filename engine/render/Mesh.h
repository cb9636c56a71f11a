#pragma once
// A mesh: vertex positions, normals, two texture-coordinate streams (uv, uv2), 32-bit colours and one
// sub-mesh of triangles. The attribute streams must be empty or exactly as long as the vertex
// stream, and every triangle index must name a vertex: a write that breaks either rule is refused
// (the mesh keeps its data, the setter returns false and an error naming the mesh is logged).
//
// Writing a new vertex count: attribute streams of another length are emptied, and the write is
// refused while the triangles still name vertices past the new count (Clear first, as a rebuild
// that changes its size does).
//
// uploadCount() counts accepted writes of any stream and clears, i.e. how often the mesh's data
// would have been sent to the GPU.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Types.h"

namespace engine {

// Object hide flags (a bit set). The HUD marks its meshes DontSave.
namespace HideFlags {
inline constexpr int None = 0;
inline constexpr int HideInHierarchy = 1;
inline constexpr int HideInInspector = 2;
inline constexpr int DontSaveInEditor = 4;
inline constexpr int NotEditable = 8;
inline constexpr int DontSaveInBuild = 16;
inline constexpr int DontUnloadUnusedAsset = 32;
inline constexpr int DontSave = DontSaveInEditor | DontSaveInBuild | DontUnloadUnusedAsset;  // 52
}  // namespace HideFlags

class Mesh final : public Object {
 public:
  // Engine-owned empty mesh.
  static Mesh* Create(std::string name = {});
  explicit Mesh(std::string name = {});

  int hideFlags = HideFlags::None;
  bool isDynamic() const { return dynamic_; }
  void MarkDynamic() { dynamic_ = true; }

  // Empties every stream (keepVertexLayout is accepted for callers; the streams are emptied either way).
  void Clear(bool keepVertexLayout = true);

  bool SetVertices(const Vector3* data, size_t count);
  bool SetVertices(const std::vector<Vector3>& v) { return SetVertices(v.data(), v.size()); }
  bool SetNormals(const Vector3* data, size_t count);
  bool SetNormals(const std::vector<Vector3>& v) { return SetNormals(v.data(), v.size()); }
  // channel 0 = uv, 1 = uv2.
  bool SetUVs(int channel, const Vector2* data, size_t count);
  bool SetUVs(int channel, const std::vector<Vector2>& v) { return SetUVs(channel, v.data(), v.size()); }
  bool SetColors(const Color32* data, size_t count);
  bool SetColors(const std::vector<Color32>& v) { return SetColors(v.data(), v.size()); }
  // One sub-mesh only (subMesh must be 0); the index count must be a multiple of 3.
  bool SetTriangles(const int* data, size_t count, int subMesh = 0);
  bool SetTriangles(const std::vector<int>& v, int subMesh = 0) { return SetTriangles(v.data(), v.size(), subMesh); }

  // The position, uv, uv2 and colour streams sized to count and handed to the caller to write in
  // place (storage kept, nothing copied): a HUD mesh rewrites them every frame. Refused (all null,
  // error logged) while the triangles name vertices past count; normals of another length are
  // emptied. Counts one upload per stream. The bounds are left to the caller (SetBounds).
  struct StreamWriter {
    Vector3* vertices = nullptr;
    Vector2* uv = nullptr;
    Vector2* uv2 = nullptr;
    Color32* colors = nullptr;
  };
  StreamWriter WriteStreams(size_t count);
  // Bounds the caller knows (a HUD mesh's box is its anchors'); RecalculateBounds works them out.
  void SetBounds(const Bounds& b) { bounds_ = b; }

  const std::vector<Vector3>& vertices() const { return vertices_; }
  const std::vector<Vector3>& normals() const { return normals_; }
  const std::vector<Vector2>& uv() const { return uv_; }
  const std::vector<Vector2>& uv2() const { return uv2_; }
  const std::vector<Color32>& colors32() const { return colors_; }
  const std::vector<int>& triangles() const { return triangles_; }
  int vertexCount() const { return static_cast<int>(vertices_.size()); }
  int subMeshCount() const { return 1; }

  Bounds bounds() const { return bounds_; }
  void RecalculateBounds();
  int uploadCount() const { return uploads_; }

 private:
  bool Refuse(const std::string& what) const;
  template <class T>
  bool SetAttribute(std::vector<T>& stream, const T* data, size_t count, const char* what);

  std::vector<Vector3> vertices_;
  std::vector<Vector3> normals_;
  std::vector<Vector2> uv_;
  std::vector<Vector2> uv2_;
  std::vector<Color32> colors_;
  std::vector<int> triangles_;
  int maxIndex_ = -1;  // the largest triangle index, -1 without triangles
  Bounds bounds_;
  bool dynamic_ = false;
  int uploads_ = 0;
};

}  // namespace engine
