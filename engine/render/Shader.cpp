/*
 * Turns a constant table of names, placements and colour rules into Shader objects on first use
 * and looks them up by exact name. Find and names both follow the order of that table, so a shader
 * added there needs no further change here.
 */
#include "engine/render/Shader.h"

#include <memory>

namespace engine {
namespace {
struct Entry {
  const char* name;
  ShaderPlacement placement;
  ShaderColour colour;
};
constexpr Entry kShaders[] = {
    {"Unlit/HUDSprite", ShaderPlacement::Hud, ShaderColour::HudSprite},
    {"Unlit/HUDFont", ShaderPlacement::Hud, ShaderColour::HudFont},
    {"Unlit/FillSolid", ShaderPlacement::Hud, ShaderColour::FillSolid},
    {"Unlit/Transparent Colored MainAlpha", ShaderPlacement::Mesh, ShaderColour::AtlasMainAlpha},
    {"Emberlyn/Lit", ShaderPlacement::Mesh, ShaderColour::Lit},
    {"Emberlyn/UI", ShaderPlacement::Screen, ShaderColour::UIDefault},
};
constexpr size_t kCount = sizeof(kShaders) / sizeof(kShaders[0]);

// The function-local static makes the first caller build the objects, and C++ guarantees that this
// happens once even with several threads.
Shader** Table() {
  // Made once and never destroyed: shaders outlive every Reset.
  static Shader** table = [] {
    auto** t = new Shader*[kCount];
    for (size_t i = 0; i < kCount; ++i) t[i] = new Shader(kShaders[i].name, kShaders[i].placement, kShaders[i].colour);
    return t;
  }();
  return table;
}
}  // namespace

Shader* Shader::Find(std::string_view name) {
  Shader** t = Table();
  // Both arrays share the index i, so entry i of the table describes object i.
  for (size_t i = 0; i < kCount; ++i)
    if (name == kShaders[i].name) return t[i];
  return nullptr;
}

std::vector<std::string> Shader::names() {
  std::vector<std::string> out;
  for (auto& e : kShaders) out.emplace_back(e.name);
  return out;
}

}  // namespace engine
