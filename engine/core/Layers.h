#pragma once
// Layers by number (0-31) and name. The engine's built-in names are set at start; a project can name
// the free ones. An unknown name gives -1.
#include <string>
#include <string_view>

namespace engine {

class LayerMask {
 public:
  static constexpr int kCount = 32;
  static int NameToLayer(std::string_view name);
  static std::string LayerToName(int layer);              // empty for an unnamed or out-of-range layer
  static void SetLayerName(int layer, std::string name);  // out of range: ignored
  static void Reset();                                    // back to the built-in names
};

}  // namespace engine
