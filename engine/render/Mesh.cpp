/*
 * Keeps the vertex, attribute and triangle streams consistent by checking each write before any
 * data changes. The largest triangle index is cached, so a new vertex count is checked against it
 * without scanning the triangles. To build a mesh, write vertices first, then attributes and
 * triangles, which are both checked against the vertex count. To shrink below the indices in use,
 * clear the mesh or its triangles first.
 */
#include "engine/render/Mesh.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/render/OwnedObjects.h"

namespace engine {

Mesh* Mesh::Create(std::string name) { return OwnedObjects::Make<Mesh>(std::move(name)); }

Mesh::Mesh(std::string name) : Object(std::move(name)) {}

// Always returns false, so a setter can log and fail in one statement.
bool Mesh::Refuse(const std::string& what) const {
  Debug::LogError("Mesh '" + name() + "': " + what);
  return false;
}

void Mesh::Clear(bool) {
  vertices_.clear();
  normals_.clear();
  uv_.clear();
  uv2_.clear();
  colors_.clear();
  triangles_.clear();
  // Without this reset, the next smaller vertex stream would be refused because of triangles that
  // are gone.
  maxIndex_ = -1;
  bounds_ = Bounds{};
  ++uploads_;
}

bool Mesh::SetVertices(const Vector3* data, size_t count) {
  if (count > 0 && !data) return Refuse("no vertex data for " + std::to_string(count) + " vertices");
  // The test for >= 0 matters: -1 cast to size_t is huge and would refuse every count. With a
  // largest index of 5, a count of 5 is refused and 6 is accepted.
  if (maxIndex_ >= 0 && static_cast<size_t>(maxIndex_) >= count)
    return Refuse("the vertex stream has " + std::to_string(count) + " vertices but the triangles name vertex " +
                  std::to_string(maxIndex_));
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

template <class T>
bool Mesh::SetAttribute(std::vector<T>& stream, const T* data, size_t count, const char* what) {
  // A count of 0 passes whatever the vertex count and empties the stream.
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
  // Gathered in a local and stored only after the whole list has passed, so a refused list leaves
  // the old triangles and their maximum in place. An empty list stores -1, which lifts the limit
  // on the vertex count.
  int maxIndex = -1;
  for (size_t i = 0; i < count; ++i) {
    // The sign is tested first, as the cast would turn a negative index into a huge one.
    if (data[i] < 0 || static_cast<size_t>(data[i]) >= vertices_.size())
      return Refuse("triangle index " + std::to_string(data[i]) + " at " + std::to_string(i) +
                    " names no vertex (the mesh has " + std::to_string(vertices_.size()) + ")");
    maxIndex = std::max(maxIndex, data[i]);
  }
  triangles_.assign(data, data + count);
  maxIndex_ = maxIndex;
  ++uploads_;
  return true;
}

// The pointers hold only until a stream is resized or reassigned. Entries below the old count keep
// their previous values, so the caller should overwrite all of them.
Mesh::StreamWriter Mesh::WriteStreams(size_t count) {
  if (maxIndex_ >= 0 && static_cast<size_t>(maxIndex_) >= count) {
    Refuse("the vertex stream has " + std::to_string(count) + " vertices but the triangles name vertex " +
           std::to_string(maxIndex_));
    return {};
  }
  vertices_.resize(count);
  uv_.resize(count);
  uv2_.resize(count);
  colors_.resize(count);
  if (normals_.size() != count) normals_.clear();
  uploads_ += 4;
  return {vertices_.data(), uv_.data(), uv2_.data(), colors_.data()};
}

void Mesh::RecalculateBounds() {
  if (vertices_.empty()) {
    bounds_ = Bounds{};
    return;
  }
  // Starts at the first vertex rather than the origin, so a mesh lying far from the origin does
  // not get a box stretched to reach it.
  Bounds b(vertices_.front(), Vector3{});
  for (const Vector3& v : vertices_) b.Encapsulate(v);
  bounds_ = b;
}

}  // namespace engine
