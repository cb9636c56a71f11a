/*
 * Turns a JSON description into an engine material in two passes. Validate checks the whole
 * description without building anything; Decode parses the bytes, runs that check and only then
 * creates the material, so its later reads can rely on the value types. A texture that cannot be
 * found is still an error at that stage and destroys the half-built material. The finished asset
 * holds on to the textures and destroys its material when it is marked destroyed.
 */
#include "engine/render/MaterialAsset.h"

#include "engine/render/Shader.h"

namespace engine {
namespace {

// Accepts exactly n numbers; out needs room for n. On failure out may be partly written: [1, "x"]
// stores 1 and then returns false, so its contents count only after true.
bool Floats(const nlohmann::json& v, size_t n, float* out) {
  if (!v.is_array() || v.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (!v[i].is_number()) return false;
    out[i] = v[i].get<float>();
  }
  return true;
}

}  // namespace

// Both pointers may be null. Paths are appended as the slots are checked, so the list can hold
// some of them even when the result is false, and a path used by two slots appears twice.
bool MaterialAsset::Validate(const nlohmann::json& d, std::vector<std::string>* textures, std::string* why) {
  auto fail = [&](std::string text) {
    if (why) *why = std::move(text);
    return false;
  };
  if (!d.is_object()) return fail("a material is a JSON object");
  // Unknown keys are refused, so a misspelt section such as "color" is reported, not silently
  // ignored.
  for (auto& [k, v] : d.items())
    if (k != "shader" && k != "textures" && k != "keywords" && k != "floats" && k != "colors")
      return fail("unknown material key \"" + k + "\"");
  auto sh = d.find("shader");
  if (sh == d.end() || !sh->is_string()) return fail("a material needs a \"shader\" name");
  if (!Shader::Find(sh->get<std::string>())) return fail("no shader named \"" + sh->get<std::string>() + "\"");
  // Scratch space for the checks; Decode reads the values again.
  float f[4];
  if (auto t = d.find("textures"); t != d.end()) {
    if (!t->is_object()) return fail("\"textures\" maps property names to textures");
    for (auto& [prop, slot] : t->items()) {
      if (!slot.is_object() || !slot.contains("texture") || !slot["texture"].is_string())
        return fail("texture \"" + prop + "\" needs a \"texture\" path");
      if (slot.contains("offset") && !Floats(slot["offset"], 2, f)) return fail("texture \"" + prop + "\": bad offset");
      if (slot.contains("scale") && !Floats(slot["scale"], 2, f)) return fail("texture \"" + prop + "\": bad scale");
      if (textures) textures->push_back(slot["texture"].get<std::string>());
    }
  }
  if (auto k = d.find("keywords"); k != d.end()) {
    if (!k->is_array()) return fail("\"keywords\" is a list of names");
    for (auto& e : *k)
      if (!e.is_string()) return fail("\"keywords\" is a list of names");
  }
  if (auto fl = d.find("floats"); fl != d.end()) {
    if (!fl->is_object()) return fail("\"floats\" maps names to numbers");
    for (auto& [n, v] : fl->items())
      if (!v.is_number()) return fail("float \"" + n + "\" is not a number");
  }
  if (auto c = d.find("colors"); c != d.end()) {
    if (!c->is_object()) return fail("\"colors\" maps names to [r, g, b, a]");
    for (auto& [n, v] : c->items())
      if (!Floats(v, 4, f)) return fail("colour \"" + n + "\" is not [r, g, b, a]");
  }
  return true;
}

std::shared_ptr<MaterialAsset> MaterialAsset::Decode(const std::vector<uint8_t>& payload,
                                                     const TextureFinder& findTexture, std::string* why) {
  // The last argument turns parse exceptions off: malformed input yields a discarded value, tested
  // next.
  auto d = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
  if (d.is_discarded()) {
    if (why) *why = "material is not JSON";
    return nullptr;
  }
  if (!Validate(d, nullptr, why)) return nullptr;
  auto a = std::make_shared<MaterialAsset>();
  Material* m = Material::Create(Shader::Find(d["shader"].get<std::string>()));
  float f[4];
  if (d.contains("textures")) {
    for (auto& [prop, slot] : d["textures"].items()) {
      const std::string path = slot["texture"].get<std::string>();
      auto tex = findTexture ? findTexture(path) : nullptr;
      if (!tex) {
        // The new asset does not refer to the material yet, so dropping the asset alone would
        // leave the material behind.
        Object::DestroyImmediate(m);
        if (why) *why = "material texture " + path + " is not in the bundle";
        return nullptr;
      }
      m->SetTexture(prop, tex.get());
      // Floats fills f as part of the condition. A slot without an offset keeps the material's
      // default of (0, 0).
      if (slot.contains("offset") && Floats(slot["offset"], 2, f)) m->SetTextureOffset(prop, {f[0], f[1]});
      if (slot.contains("scale") && Floats(slot["scale"], 2, f)) m->SetTextureScale(prop, {f[0], f[1]});
      // The move leaves tex null, so it has to follow SetTexture.
      a->textures_.push_back(std::move(tex));
    }
  }
  if (d.contains("keywords"))
    for (auto& k : d["keywords"]) m->EnableKeyword(k.get<std::string>());
  if (d.contains("floats"))
    for (auto& [n, v] : d["floats"].items()) m->SetFloat(n, v.get<float>());
  if (d.contains("colors"))
    for (auto& [n, v] : d["colors"].items())
      if (Floats(v, 4, f)) m->SetColor(n, Color{f[0], f[1], f[2], f[3]});
  // d is emptied by this move; all sections must have been read before it.
  a->desc_ = std::move(d);
  a->material_ = m;
  return a;
}

void MaterialAsset::MarkDestroyed() {
  Asset::MarkDestroyed();
  // The handle reads null if the material was already destroyed elsewhere, so it is not destroyed
  // twice. textures_ stays filled until the asset itself is freed.
  if (material_) Object::DestroyImmediate(material_.get());
  material_.reset();
}

}  // namespace engine
