#pragma once
// A material: a shader plus its settings - textures by property name ("_MainTex" is the main
// texture, "_MainAlpha" the alpha companion of an atlas), per-texture offset and scale, keywords
// (MAIN_ALPHA_ON) and named floats ("_ReverseY") and colours ("_Color", white unless set).
// Textures are held as handles: a destroyed texture reads as none.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "engine/core/Object.h"
#include "engine/math/Types.h"
#include "engine/render/Shader.h"

namespace engine {

class Material final : public Object {
 public:
  static constexpr const char* kMainTex = "_MainTex";

  // Engine-owned material with that shader (null shader allowed: draws nothing).
  static Material* Create(Shader* shader, std::string name = {});
  // Engine-owned copy of another material (shader, textures, keywords, values).
  static Material* Create(const Material& source);

  explicit Material(Shader* shader = nullptr, std::string name = {});

  Shader* shader() const { return shader_.get(); }
  void set_shader(Shader* s) { shader_ = s; }

  // "_MainTex".
  Texture2D* mainTexture() const { return GetTexture(kMainTex); }
  void set_mainTexture(Texture2D* t) { SetTexture(kMainTex, t); }
  Vector2 mainTextureOffset() const { return GetTextureOffset(kMainTex); }
  void set_mainTextureOffset(Vector2 v) { SetTextureOffset(kMainTex, v); }
  Vector2 mainTextureScale() const { return GetTextureScale(kMainTex); }
  void set_mainTextureScale(Vector2 v) { SetTextureScale(kMainTex, v); }
  Color color() const { return GetColor("_Color"); }
  void set_color(Color c) { SetColor("_Color", c); }

  void SetTexture(std::string_view name, Texture2D* tex);
  Texture2D* GetTexture(std::string_view name) const;  // null when unset or destroyed
  bool HasTexture(std::string_view name) const;        // set, even if destroyed since
  void SetTextureOffset(std::string_view name, Vector2 offset);
  Vector2 GetTextureOffset(std::string_view name) const;  // (0, 0) unless set
  void SetTextureScale(std::string_view name, Vector2 scale);
  Vector2 GetTextureScale(std::string_view name) const;  // (1, 1) unless set
  std::vector<std::string> textureNames() const;

  void EnableKeyword(std::string_view keyword);
  void DisableKeyword(std::string_view keyword);
  bool IsKeywordEnabled(std::string_view keyword) const;
  std::vector<std::string> shaderKeywords() const;

  void SetFloat(std::string_view name, float value);
  float GetFloat(std::string_view name, float fallback = 0) const;
  bool HasFloat(std::string_view name) const;
  void SetColor(std::string_view name, Color value);
  Color GetColor(std::string_view name) const;  // white unless set

 private:
  struct TexSlot {
    Handle<Texture2D> tex;
    Vector2 offset{0, 0};
    Vector2 scale{1, 1};
  };
  TexSlot& Slot(std::string_view name);
  const TexSlot* FindSlot(std::string_view name) const;

  Handle<Shader> shader_;
  std::map<std::string, TexSlot, std::less<>> textures_;
  std::set<std::string, std::less<>> keywords_;
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, Color, std::less<>> colors_;
};

}  // namespace engine
