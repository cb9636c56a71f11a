#pragma once
// Shaders are found by name; a name the engine does not know gives none. Each shader is a pair of
// fixed behaviours the software rasteriser runs (engine/render/Rasterizer.h):
//
//   "Unlit/HUDSprite"   HUD placement; colour = _MainTex x vertex colour; with the keyword
//                       MAIN_ALPHA_ON the alpha is the red channel of _MainAlpha x vertex alpha.
//   "Unlit/HUDFont"     HUD placement; colour = vertex colour, alpha = vertex alpha x the glyph
//                       coverage (alpha channel of _MainTex).
//   "Unlit/FillSolid"   HUD placement; colour = vertex colour.
//   "Unlit/Transparent Colored MainAlpha"
//                       mesh placement; colour = _MainTex x vertex colour, alpha = red channel of
//                       _MainAlpha (else _MainTex alpha) x vertex alpha. The atlas materials.
//   "Emberlyn/Lit"      mesh placement; colour = _Color x vertex colour x (ambient + a fixed
//                       directional light on the vertex normals). Scene objects such as the cube.
//   "Emberlyn/UI"       screen placement; colour = _MainTex x vertex colour x _Color. Canvas
//                       graphics (white when there is no texture).
//
// Placement: "mesh" projects the vertices (times the draw's matrix) through the camera with a depth
// test; "HUD" projects each vertex as an anchor and adds its uv2 offset in screen pixels (see
// Rasterizer.h), no depth test; "screen" takes the vertices as screen pixels (canvas overlays).
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

enum class ShaderPlacement { Mesh, Hud, Screen };
enum class ShaderColour { HudSprite, HudFont, FillSolid, AtlasMainAlpha, Lit, UIDefault };

class Shader final : public Object {
 public:
  // The engine's shader of that name, or null. Shaders live for the whole process.
  static Shader* Find(std::string_view name);
  // Every shader name the engine knows, in a fixed order.
  static std::vector<std::string> names();

  ShaderPlacement placement() const { return placement_; }
  ShaderColour colour() const { return colour_; }

  Shader(std::string name, ShaderPlacement placement, ShaderColour colour)
      : Object(std::move(name)), placement_(placement), colour_(colour) {}

 private:
  ShaderPlacement placement_;
  ShaderColour colour_;
};

}  // namespace engine
