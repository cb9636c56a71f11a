/*
 * Stores a mesh's streams and checks each write before touching any data, so a refused write
 * changes nothing. Vertices have to be set first: attribute lengths are measured against their
 * count, and triangle indices must fall inside it. An accepted write replaces its whole stream and
 * raises the upload count; a vertex write also recomputes the bounds.
 */
#include "engine/render/Mesh.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/render/OwnedObjects.h"

namespace engine {

Mesh* Mesh::Create(std::string name) { return OwnedObjects::Make<Mesh>(std::move(name)); }

Mesh::Mesh(std::string name) : Object(std::move(name)) {}

// Returns false so that a setter can log and refuse in one statement.
bool Mesh::Refuse(const std::string& what) const {
  Debug::LogError("Mesh '" + name() + "': " + what);
  return false;
}

// Counts as one upload even when the mesh was already empty. The name, hide flags and dynamic mark
// are kept.
void Mesh::Clear(bool) {
  vertices_.clear();
  normals_.clear();
  uv_.clear();
  uv2_.clear();
  colors_.clear();
  triangles_.clear();
  bounds_ = Bounds{};
  ++uploads_;
}

bool Mesh::SetVertices(const Vector3* data, size_t count) {
  if (count > 0 && !data) return Refuse("no vertex data for " + std::to_string(count) + " vertices");
  if (!triangles_.empty()) {
    // If the highest index fits, all do. With triangles naming vertices up to 5, a count of 6 is
    // accepted and 5 is refused. SetTriangles admits no negative index, so the cast below keeps
    // the value.
    int maxIndex = *std::max_element(triangles_.begin(), triangles_.end());
    if (static_cast<size_t>(maxIndex) >= count)
      return Refuse("the vertex stream has " + std::to_string(count) + " vertices but the triangles name vertex " +
                    std::to_string(maxIndex));
  }
  vertices_.assign(data, data + count);
  // Attribute streams of another length no longer fit.
  if (normals_.size() != count) normals_.clear();
  if (uv_.size() != count) uv_.clear();
  if (uv2_.size() != count) uv2_.clear();
  if (colors_.size() != count) colors_.clear();
  RecalculateBounds();
  ++uploads_;
  return true;
}

// Shared by the normal, uv and colour setters; `what` only names the stream in the error. On a
// mesh of 4 vertices, 4 entries are accepted, 3 are refused, and 0 empties the stream even with a
// null pointer.
template <class T>
bool Mesh::SetAttribute(std::vector<T>& stream, const T* data, size_t count, const char* what) {
  if (count != 0 && count != vertices_.size())
    return Refuse(std::string("the ") + what + " stream has " + std::to_string(count) +
                  " entries; it must be empty or as long as the vertex stream (" + std::to_string(vertices_.size()) +
                  ")");
  if (count > 0 && !data) return Refuse(std::string("no data for the ") + what + " stream");
  stream.assign(data, data + count);
  ++uploads_;
  return true;
}

bool Mesh::SetNormals(const Vector3* data, size_t count) { return SetAttribute(normals_, data, count, "normal"); }

bool Mesh::SetUVs(int channel, const Vector2* data, size_t count) {
  if (channel == 0) return SetAttribute(uv_, data, count, "uv");
  if (channel == 1) return SetAttribute(uv2_, data, count, "uv2");
  return Refuse("texture coordinate channel " + std::to_string(channel) + " does not exist (0 and 1 do)");
}

bool Mesh::SetColors(const Color32* data, size_t count) { return SetAttribute(colors_, data, count, "colour"); }

bool Mesh::SetTriangles(const int* data, size_t count, int subMesh) {
  if (subMesh != 0) return Refuse("sub-mesh " + std::to_string(subMesh) + " does not exist (a mesh has one)");
  if (count % 3 != 0) return Refuse("the triangle list has " + std::to_string(count) + " indices, not a multiple of 3");
  if (count > 0 && !data) return Refuse("no triangle data");
  // Every index is tested before the old list is replaced, so one bad index refuses the whole
  // write. With 4 vertices, 0 to 3 pass while -1 and 4 do not.
  for (size_t i = 0; i < count; ++i)
    if (data[i] < 0 || static_cast<size_t>(data[i]) >= vertices_.size())
      return Refuse("triangle index " + std::to_string(data[i]) + " at " + std::to_string(i) +
                    " names no vertex (the mesh has " + std::to_string(vertices_.size()) + ")");
  triangles_.assign(data, data + count);
  ++uploads_;
  return true;
}

void Mesh::RecalculateBounds() {
  if (vertices_.empty()) {
    bounds_ = Bounds{};
    return;
  }
  // Starts as a zero-size box on the first vertex, so the origin is not pulled in: vertices at x =
  // 2 and x = 5 give 2 to 5, not 0 to 5.
  Bounds b(vertices_.front(), Vector3{});
  for (const Vector3& v : vertices_) b.Encapsulate(v);
  bounds_ = b;
}

}  // namespace engine
