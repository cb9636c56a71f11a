/*
 * Stores a material's settings in ordered containers keyed by property name. Setters create an
 * entry on first use, while getters only look up and fall back to a default, so reading never
 * changes the material. Lookups take a string_view directly, and a std::string is built only when
 * an entry is inserted.
 */
#include "engine/render/Material.h"

#include "engine/render/OwnedObjects.h"

namespace engine {

Material* Material::Create(Shader* shader, std::string name) {
  return OwnedObjects::Make<Material>(shader, std::move(name));
}

// The copy gets its own containers, so later changes to one material do not show in the other, but
// the texture handles point at the same textures. A newly added settings container must be copied
// here too.
Material* Material::Create(const Material& source) {
  Material* m = OwnedObjects::Make<Material>(source.shader(), source.name());
  m->textures_ = source.textures_;
  m->keywords_ = source.keywords_;
  m->floats_ = source.floats_;
  m->colors_ = source.colors_;
  return m;
}

Material::Material(Shader* shader, std::string name) : Object(std::move(name)), shader_(shader) {}

// Texture, offset and scale share one slot, so setting any of them first creates the other two
// with defaults.
Material::TexSlot& Material::Slot(std::string_view name) {
  auto it = textures_.find(name);
  if (it == textures_.end()) it = textures_.emplace(std::string(name), TexSlot{}).first;
  return it->second;
}

const Material::TexSlot* Material::FindSlot(std::string_view name) const {
  auto it = textures_.find(name);
  return it == textures_.end() ? nullptr : &it->second;
}

// Passing null keeps the slot along with its offset and scale.
void Material::SetTexture(std::string_view name, Texture2D* tex) { Slot(name).tex = tex; }

Texture2D* Material::GetTexture(std::string_view name) const {
  const TexSlot* s = FindSlot(name);
  return s ? s->tex.get() : nullptr;
}

bool Material::HasTexture(std::string_view name) const {
  const TexSlot* s = FindSlot(name);
  // A slot made only by setting an offset or scale does not count as having a texture.
  return s && (s->tex || s->tex.destroyed());
}

void Material::SetTextureOffset(std::string_view name, Vector2 offset) { Slot(name).offset = offset; }

Vector2 Material::GetTextureOffset(std::string_view name) const {
  const TexSlot* s = FindSlot(name);
  return s ? s->offset : Vector2{0, 0};
}

void Material::SetTextureScale(std::string_view name, Vector2 scale) { Slot(name).scale = scale; }

Vector2 Material::GetTextureScale(std::string_view name) const {
  const TexSlot* s = FindSlot(name);
  return s ? s->scale : Vector2{1, 1};
}

// Names come out sorted, and include slots that hold just an offset or scale.
std::vector<std::string> Material::textureNames() const {
  std::vector<std::string> out;
  for (auto& [k, v] : textures_) out.push_back(k);
  return out;
}

void Material::EnableKeyword(std::string_view keyword) { keywords_.emplace(keyword); }

void Material::DisableKeyword(std::string_view keyword) {
  // Erases through an iterator because std::set has no erase by string_view key before C++23.
  auto it = keywords_.find(keyword);
  if (it != keywords_.end()) keywords_.erase(it);
}

bool Material::IsKeywordEnabled(std::string_view keyword) const { return keywords_.find(keyword) != keywords_.end(); }

std::vector<std::string> Material::shaderKeywords() const { return {keywords_.begin(), keywords_.end()}; }

void Material::SetFloat(std::string_view name, float value) {
  auto it = floats_.find(name);
  if (it == floats_.end())
    floats_.emplace(std::string(name), value);
  else
    it->second = value;
}

float Material::GetFloat(std::string_view name, float fallback) const {
  auto it = floats_.find(name);
  return it == floats_.end() ? fallback : it->second;
}

// Tells a stored 0 from an unset value, which GetFloat with its default fallback cannot.
bool Material::HasFloat(std::string_view name) const { return floats_.find(name) != floats_.end(); }

void Material::SetColor(std::string_view name, Color value) {
  auto it = colors_.find(name);
  if (it == colors_.end())
    colors_.emplace(std::string(name), value);
  else
    it->second = value;
}

Color Material::GetColor(std::string_view name) const {
  auto it = colors_.find(name);
  return it == colors_.end() ? Color::white() : it->second;
}

}  // namespace engine
