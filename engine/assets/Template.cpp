/*
 * Converts trees of template nodes to and from JSON, gives typed access to component fields, and
 * turns a tree into live game objects. Reading checks the shape and the value types, but not
 * whether a component type has a factory; that shows only when the tree is built. Building goes
 * parent first and hands each component to the factory registered under its type name, so
 * factories must be registered before a tree is instantiated. The factory table is shared and
 * guarded by a mutex.
 */
#include "engine/assets/Template.h"

#include <map>
#include <mutex>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace engine {
namespace {

using json = nlohmann::json;
constexpr int kMaxDepth = 64;

// The length must match exactly, so three numbers are no vector2. On false, out may be partly
// filled; callers use it only after true.
bool Floats(const json& v, size_t n, float* out) {
  if (!v.is_array() || v.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (!v[i].is_number()) return false;
    out[i] = v[i].get<float>();
  }
  return true;
}

// The type name and the JSON are produced together because the JSON alone is not enough: vector4,
// color and rect all become four numbers, so [1, 0, 0, 1] could be any of them. The names must
// match those FieldFromJson tests for.
json FieldToJson(const FieldValue& v, std::string& type) {
  struct Visitor {
    std::string& type;
    json operator()(std::monostate) {
      type = "none";
      return nullptr;
    }
    json operator()(bool b) {
      type = "bool";
      return b;
    }
    json operator()(int64_t i) {
      type = "int";
      return i;
    }
    json operator()(double d) {
      type = "float";
      return d;
    }
    json operator()(const std::string& s) {
      type = "string";
      return s;
    }
    json operator()(const Vector2& a) {
      type = "vector2";
      return json::array({a.x, a.y});
    }
    json operator()(const Vector3& a) {
      type = "vector3";
      return json::array({a.x, a.y, a.z});
    }
    json operator()(const Vector4& a) {
      type = "vector4";
      return json::array({a.x, a.y, a.z, a.w});
    }
    json operator()(const Color& a) {
      type = "color";
      return json::array({a.r, a.g, a.b, a.a});
    }
    json operator()(const Rect& a) {
      type = "rect";
      return json::array({a.x, a.y, a.width, a.height});
    }
    json operator()(const std::vector<std::string>& a) {
      type = "strings";
      return a;
    }
    json operator()(const FieldData& d) {
      type = "data";
      return d.value;
    }
  };
  return std::visit(Visitor{type}, v);
}

// The type name picks the branch and the value must fit it: "float" takes 3 as 3.0, but "int"
// refuses 3.0, which nlohmann keeps as a floating-point number. "data" takes any JSON, null
// included. The result is assigned only on success.
bool FieldFromJson(const std::string& type, const json& v, FieldValue& out) {
  float f[4];
  if (type == "bool" && v.is_boolean())
    out = v.get<bool>();
  else if (type == "int" && v.is_number_integer())
    out = v.get<int64_t>();
  else if (type == "float" && v.is_number())
    out = v.get<double>();
  else if (type == "string" && v.is_string())
    out = v.get<std::string>();
  else if (type == "vector2" && Floats(v, 2, f))
    out = Vector2{f[0], f[1]};
  else if (type == "vector3" && Floats(v, 3, f))
    out = Vector3{f[0], f[1], f[2]};
  else if (type == "vector4" && Floats(v, 4, f))
    out = Vector4{f[0], f[1], f[2], f[3]};
  else if (type == "color" && Floats(v, 4, f))
    out = Color{f[0], f[1], f[2], f[3]};
  else if (type == "rect" && Floats(v, 4, f))
    out = Rect{f[0], f[1], f[2], f[3]};
  else if (type == "strings" && v.is_array()) {
    std::vector<std::string> list;
    for (auto& e : v) {
      if (!e.is_string()) return false;
      list.push_back(e.get<std::string>());
    }
    out = std::move(list);
  } else if (type == "data")
    out = FieldData{v};
  else if (type == "none" && v.is_null())
    out = std::monostate{};
  else
    return false;
  return true;
}

bool NodeFromJson(const json& j, TemplateNode& out, std::string* why, int depth) {
  auto fail = [&](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  // The root has depth 0, so 65 levels pass and the next one fails. The limit bounds the
  // recursion, and with it the stack, on deeply nested input.
  if (depth > kMaxDepth) return fail("template nested too deep");
  if (!j.is_object()) return fail("node is not an object");
  // Filled here and moved out at the end, so a failed read leaves the caller's node untouched. An
  // absent key keeps the struct's default; a key with the wrong type fails the whole read.
  TemplateNode n;
  if (auto it = j.find("name"); it != j.end()) {
    if (!it->is_string()) return fail("node name is not a string");
    n.name = it->get<std::string>();
  }
  if (auto it = j.find("active"); it != j.end()) {
    if (!it->is_boolean()) return fail("active is not a bool");
    n.active = it->get<bool>();
  }
  if (auto it = j.find("components"); it != j.end()) {
    if (!it->is_array()) return fail("components is not a list");
    for (auto& cj : *it) {
      // The contains tests must come first: on a const json, [] with a missing key is undefined
      // behaviour.
      if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string()) return fail("component without type");
      ComponentData c;
      c.type = cj["type"].get<std::string>();
      if (auto f = cj.find("fields"); f != cj.end()) {
        if (!f->is_array()) return fail("fields is not a list");
        for (auto& fj : *f) {
          if (!fj.is_object() || !fj.contains("name") || !fj["name"].is_string() || !fj.contains("type") ||
              !fj["type"].is_string())
            return fail("field without name or type");
          FieldValue v;
          // A missing value is read as null, which only "none" and "data" accept.
          if (!FieldFromJson(fj["type"].get<std::string>(), fj.contains("value") ? fj["value"] : json(), v))
            return fail("field " + fj["name"].get<std::string>() + " has a bad value");
          c.fields.emplace_back(fj["name"].get<std::string>(), std::move(v));
        }
      }
      n.components.push_back(std::move(c));
    }
  }
  if (auto it = j.find("children"); it != j.end()) {
    if (!it->is_array()) return fail("children is not a list");
    for (auto& cj : *it) {
      TemplateNode child;
      if (!NodeFromJson(cj, child, why, depth + 1)) return false;
      n.children.push_back(std::move(child));
    }
  }
  out = std::move(n);
  return true;
}

template <class T>
const T* As(const FieldValue* v) {
  return v ? std::get_if<T>(v) : nullptr;
}

// The field's value when it holds a T, else the fallback.
template <class T>
T ValueOr(const FieldValue* v, T fallback) {
  auto p = As<T>(v);
  return p ? *p : fallback;
}

struct FactoryTable {
  std::mutex mu;
  std::map<std::string, TemplateComponents::Factory, std::less<>> map;
};
// Created at first use, so static initialisers in other files can register, and never freed, so it
// still exists while the program exits.
FactoryTable& Factories() {
  static FactoryTable* t = new FactoryTable();
  return *t;
}

// An inactive node is switched off before its components are added. Components come before
// children, so a factory runs while the template's children of that object do not exist yet. A
// component without a factory is left out and the rest of the tree is still built.
GameObject* Build(const TemplateNode& node, GameObject* parent) {
  GameObject* go = GameObject::Create(node.name, parent);
  if (!node.active) go->SetActive(false);
  for (auto& c : node.components) TemplateComponents::Build(*go, c);
  for (auto& child : node.children) Build(child, go);
  return go;
}

}  // namespace

// The first match wins when a name is repeated. The pointer leads into fields and is good only
// until that list changes.
const FieldValue* ComponentData::Find(std::string_view name) const {
  for (auto& [k, v] : fields)
    if (k == name) return &v;
  return nullptr;
}

// No conversion takes place: a field holding the integer 1 gives the fallback here.
bool ComponentData::GetBool(std::string_view name, bool fallback) const { return ValueOr(Find(name), fallback); }
int64_t ComponentData::GetInt(std::string_view name, int64_t fallback) const {
  const FieldValue* v = Find(name);
  if (auto p = As<int64_t>(v)) return *p;
  // Either number type serves; the fraction is cut toward zero, so 2.9 gives 2 and -2.9 gives -2.
  if (auto p = As<double>(v)) return static_cast<int64_t>(*p);
  return fallback;
}
double ComponentData::GetFloat(std::string_view name, double fallback) const {
  const FieldValue* v = Find(name);
  if (auto p = As<double>(v)) return *p;
  if (auto p = As<int64_t>(v)) return static_cast<double>(*p);
  return fallback;
}
std::string ComponentData::GetString(std::string_view name, std::string fallback) const {
  return ValueOr(Find(name), std::move(fallback));
}
Vector2 ComponentData::GetVector2(std::string_view name, Vector2 fallback) const {
  return ValueOr(Find(name), fallback);
}
Vector3 ComponentData::GetVector3(std::string_view name, Vector3 fallback) const {
  return ValueOr(Find(name), fallback);
}
Vector4 ComponentData::GetVector4(std::string_view name, Vector4 fallback) const {
  return ValueOr(Find(name), fallback);
}
Color ComponentData::GetColor(std::string_view name, Color fallback) const { return ValueOr(Find(name), fallback); }
Rect ComponentData::GetRect(std::string_view name, Rect fallback) const { return ValueOr(Find(name), fallback); }
std::vector<std::string> ComponentData::GetStrings(std::string_view name) const {
  return ValueOr(Find(name), std::vector<std::string>{});
}
const nlohmann::json* ComponentData::GetData(std::string_view name) const {
  const FieldData* d = As<FieldData>(Find(name));
  return d ? &d->value : nullptr;
}
// An existing field keeps its place in the list, and its new value may be of another type.
void ComponentData::Set(std::string name, FieldValue value) {
  for (auto& [k, v] : fields)
    if (k == name) {
      v = std::move(value);
      return;
    }
  fields.emplace_back(std::move(name), std::move(value));
}

const ComponentData* TemplateNode::FindComponent(std::string_view type) const {
  for (auto& c : components)
    if (c.type == type) return &c;
  return nullptr;
}

// Takes the first child of the given name at each level and never goes back: for "Panel/Title"
// with two children named Panel, of which only the second has a Title, the result is null. An
// empty path gives this node, and a trailing slash is ignored.
const TemplateNode* TemplateNode::FindChild(std::string_view path) const {
  const TemplateNode* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    const TemplateNode* next = nullptr;
    for (auto& c : cur->children)
      if (c.name == head) {
        next = &c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return cur;
}

nlohmann::json ToJson(const TemplateNode& node) {
  json j;
  j["name"] = node.name;
  j["active"] = node.active;
  // Started as an array so that an empty list is written as []. A default json is null, which
  // NodeFromJson refuses for components, fields and children alike.
  json comps = json::array();
  for (auto& c : node.components) {
    json cj;
    cj["type"] = c.type;
    json fields = json::array();
    for (auto& [k, v] : c.fields) {
      std::string type;
      json value = FieldToJson(v, type);
      fields.push_back({{"name", k}, {"type", type}, {"value", value}});
    }
    cj["fields"] = fields;
    comps.push_back(cj);
  }
  j["components"] = comps;
  json kids = json::array();
  for (auto& c : node.children) kids.push_back(ToJson(c));
  j["children"] = kids;
  return j;
}

bool FromJson(const nlohmann::json& j, TemplateNode& out, std::string* why) { return NodeFromJson(j, out, why, 0); }

GameObject* InstantiateNode(const TemplateNode& node, GameObject* parent) {
  // One creation batch: every Awake of the tree runs after the whole tree exists.
  Engine::Get().BeginBatch();
  GameObject* root = Build(node, parent);
  Engine::Get().EndBatch();
  return root;
}

nlohmann::json SceneAsset::ToJson() const {
  json roots = json::array();
  for (auto& r : roots_) roots.push_back(engine::ToJson(r));
  return json{{"roots", roots}};
}

std::shared_ptr<SceneAsset> SceneAsset::FromJson(const nlohmann::json& j, std::string* why) {
  if (!j.is_object() || !j.contains("roots") || !j["roots"].is_array()) {
    if (why) *why = "scene without roots";
    return nullptr;
  }
  // One bad root fails the whole scene, while an empty list gives a valid scene without objects.
  // The depth count starts again at each root.
  std::vector<TemplateNode> roots;
  for (auto& r : j["roots"]) {
    TemplateNode n;
    if (!engine::FromJson(r, n, why)) return nullptr;
    roots.push_back(std::move(n));
  }
  return std::make_shared<SceneAsset>(std::move(roots));
}

// Registering a type again replaces its earlier factory.
void TemplateComponents::Register(std::string type, Factory factory) {
  std::lock_guard<std::mutex> lock(Factories().mu);
  Factories().map[std::move(type)] = std::move(factory);
}

void TemplateComponents::Unregister(const std::string& type) {
  std::lock_guard<std::mutex> lock(Factories().mu);
  Factories().map.erase(type);
}

bool TemplateComponents::Has(const std::string& type) {
  std::lock_guard<std::mutex> lock(Factories().mu);
  return Factories().map.count(type) > 0;
}

bool TemplateComponents::Build(GameObject& go, const ComponentData& data) {
  // Copied under the lock and called after its release: std::mutex is not recursive, so a factory
  // that registers or builds another component would otherwise lock up. The copy also stays valid
  // if the type is unregistered meanwhile.
  Factory f;
  {
    std::lock_guard<std::mutex> lock(Factories().mu);
    auto it = Factories().map.find(data.type);
    if (it != Factories().map.end()) f = it->second;
  }
  if (!f) {
    Debug::LogWarning("Template: no component type " + data.type + " (object " + go.name() + ")");
    return false;
  }
  f(go, data);
  return true;
}

}  // namespace engine
