/*
 * Keeps the process-wide list of sorting layer names and builds cube objects for the scene. A
 * layer's value is its index in that list, so reordering the names changes the values.
 * CreatePrimitive fills two static handles on demand, then attaches that mesh and material to a
 * new object's components.
 */
#include "engine/render/MeshRenderer.h"

#include <algorithm>

#include "engine/core/Engine.h"

namespace engine {
namespace {
std::vector<std::string>& Layers() {
  static auto* l = new std::vector<std::string>{"Default"};
  return *l;
}

Mesh* MakeCubeMesh() {
  Mesh* m = Mesh::Create("Cube");
  std::vector<Vector3> v, n;
  std::vector<Vector2> uv;
  std::vector<int> tri;
  // Six faces, four vertices each, wound clockwise seen from outside (left-handed, +z forward).
  struct Face {
    Vector3 normal, u, w;
  };
  const Face faces[] = {
      {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
  };
  // Faces share no corners, because each needs its own flat normal: 24 vertices and 36 indices in
  // all.
  for (const Face& f : faces) {
    int base = static_cast<int>(v.size());
    Vector3 c = f.normal * 0.5f;
    v.push_back(c - f.u * 0.5f - f.w * 0.5f);
    v.push_back(c - f.u * 0.5f + f.w * 0.5f);
    v.push_back(c + f.u * 0.5f + f.w * 0.5f);
    v.push_back(c + f.u * 0.5f - f.w * 0.5f);
    for (int i = 0; i < 4; ++i) n.push_back(f.normal);
    uv.insert(uv.end(), {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    // Indices are offset by the vertices already stored: the second face has base 4 and adds 4, 5,
    // 6 and 4, 6, 7.
    tri.insert(tri.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  m->SetVertices(v);
  m->SetNormals(n);
  m->SetUVs(0, uv);
  m->SetTriangles(tri);
  return m;
}
}  // namespace

void SortingLayer::SetLayers(std::vector<std::string> names) {
  // GetLayerValueFromName falls back to "Default", so the list must contain it: {"UI"} becomes
  // {"Default", "UI"}.
  if (std::find(names.begin(), names.end(), "Default") == names.end()) names.insert(names.begin(), "Default");
  Layers() = std::move(names);
}

const std::vector<std::string>& SortingLayer::layers() { return Layers(); }

int SortingLayer::GetLayerValueFromName(std::string_view name) {
  auto& l = Layers();
  auto it = std::find(l.begin(), l.end(), name);
  // With {"Back", "Default"}, an unknown name gives 1.
  if (it == l.end()) it = std::find(l.begin(), l.end(), "Default");
  return static_cast<int>(it - l.begin());
}

void SortingLayer::Reset() { Layers() = {"Default"}; }

GameObject* CreatePrimitive(PrimitiveType type, std::string name) {
  static Handle<Mesh> cube;
  static Handle<Material> material;
  (void)type;  // the cube is the only primitive
  // Tested on each call, so an emptied handle gets a new mesh.
  if (!cube) cube = MakeCubeMesh();
  if (!material) material = Material::Create(Shader::Find("Emberlyn/Lit"), "Default-Lit");
  GameObject* go = GameObject::Create(name.empty() ? "Cube" : std::move(name));
  go->AddComponent<MeshFilter>()->set_sharedMesh(cube.get());
  go->AddComponent<MeshRenderer>()->set_sharedMaterial(material.get());
  return go;
}

}  // namespace engine
