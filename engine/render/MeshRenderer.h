#pragma once
// Scene rendering components: a mesh filter holds the mesh, a renderer draws it with a material
// through the main camera. Renderers draw in order of sorting layer, then sorting order, then
// creation. Sorting layers are known by name; unknown names sort with "Default".
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace engine {

class SortingLayer {
 public:
  // Layers in drawing order; "Default" is always there (first unless placed otherwise).
  static void SetLayers(std::vector<std::string> names);
  static const std::vector<std::string>& layers();
  static int GetLayerValueFromName(std::string_view name);  // index; unknown names: "Default"'s
  static void Reset();
};

class MeshFilter final : public Component {
 public:
  Mesh* sharedMesh() const { return mesh_.get(); }
  void set_sharedMesh(Mesh* m) { mesh_ = m; }

 private:
  Handle<Mesh> mesh_;
};

enum class LightProbeUsage { Off = 0, BlendProbes = 1, UseProxyVolume = 2, CustomProvided = 4 };
enum class ReflectionProbeUsage { Off = 0, BlendProbes = 1, BlendProbesAndSkybox = 2, Simple = 3 };

// Base of everything drawn in the scene (mesh renderers; particle and trail renderers, engine/fx).
class Renderer : public Component {
 public:
  std::string sortingLayerName = "Default";
  int sortingOrder = 0;
  LightProbeUsage lightProbeUsage = LightProbeUsage::BlendProbes;
  ReflectionProbeUsage reflectionProbeUsage = ReflectionProbeUsage::BlendProbes;
  Material* sharedMaterial() const { return material_.get(); }
  void set_sharedMaterial(Material* m) { material_ = m; }

 private:
  Handle<Material> material_;
};

class MeshRenderer final : public Renderer {};

enum class PrimitiveType { Cube };

// A scene object with a mesh filter and a mesh renderer for the primitive (the cube: 1 x 1 x 1
// around its origin, drawn with "Emberlyn/Lit" in white). Meshes and the material are shared by
// every primitive of a kind.
GameObject* CreatePrimitive(PrimitiveType type, std::string name = {});

}  // namespace engine
