/*
 * Keeps one shared table of layer names, filled with the built-in ones on first use and refilled
 * by an engine reset.
 */
#include "engine/core/Layers.h"

#include <array>

#include "engine/core/Engine.h"

namespace engine {

namespace {

std::array<std::string, LayerMask::kCount> BuiltIn() {
  std::array<std::string, LayerMask::kCount> n{};
  n[0] = "Default";
  n[1] = "TransparentFX";
  n[2] = "Ignore Raycast";
  n[4] = "Water";
  n[5] = "UI";
  return n;
}

std::array<std::string, LayerMask::kCount>& Names() {
  static std::array<std::string, LayerMask::kCount> names = [] {
    Engine::OnReset(Engine::ResetOrder::Engine, "Layers", [] { LayerMask::Reset(); });
    return BuiltIn();
  }();
  return names;
}

}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
  // Unnamed slots hold empty text, so without this an empty name would match one, such as index 3
  // in the built-in table.
  if (name.empty()) return -1;
  auto& n = Names();
  // With duplicate names the lowest index wins.
  for (int i = 0; i < kCount; ++i)
    if (n[i] == name) return i;
  return -1;
}

std::string LayerMask::LayerToName(int layer) {
  if (layer < 0 || layer >= kCount) return {};
  return Names()[layer];
}

void LayerMask::SetLayerName(int layer, std::string name) {
  if (layer < 0 || layer >= kCount) return;
  Names()[layer] = std::move(name);
}

void LayerMask::Reset() { Names() = BuiltIn(); }

}  // namespace engine
