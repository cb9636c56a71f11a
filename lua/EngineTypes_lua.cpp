// Engine value types the bound framework classes take and return.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/render/MeshRenderer.h"
#include "engine/math/Types.h"
#include "lua/LuaBindings.h"
#include "binder/Binder.h"

namespace emberlyn {

void RegisterEngineTypeBindings(lua::Binder& b) {
  using engine::Color;
  using engine::Color32;
  using engine::Rect;
  using engine::Vector2;
  using engine::Vector3;
  using engine::Vector4;
  b.Class<Vector2>("Vector2")
      .Factory([](std::optional<float> x, std::optional<float> y) { return Vector2(x.value_or(0), y.value_or(0)); })
      .Field("x", &Vector2::x)
      .Field("y", &Vector2::y);
  b.Class<Vector3>("Vector3")
      .Factory([](std::optional<float> x, std::optional<float> y, std::optional<float> z) {
        return Vector3(x.value_or(0), y.value_or(0), z.value_or(0));
      })
      .Field("x", &Vector3::x)
      .Field("y", &Vector3::y)
      .Field("z", &Vector3::z);
  b.Class<Vector4>("Vector4")
      .Factory([](std::optional<float> x, std::optional<float> y, std::optional<float> z, std::optional<float> w) {
        Vector4 v;
        v.x = x.value_or(0);
        v.y = y.value_or(0);
        v.z = z.value_or(0);
        v.w = w.value_or(0);
        return v;
      })
      .Field("x", &Vector4::x)
      .Field("y", &Vector4::y)
      .Field("z", &Vector4::z)
      .Field("w", &Vector4::w);
  b.Class<Rect>("Rect")
      .Factory([](std::optional<float> x, std::optional<float> y, std::optional<float> w, std::optional<float> h) {
        Rect r;
        r.x = x.value_or(0);
        r.y = y.value_or(0);
        r.width = w.value_or(0);
        r.height = h.value_or(0);
        return r;
      })
      .Field("x", &Rect::x)
      .Field("y", &Rect::y)
      .Field("width", &Rect::width)
      .Field("height", &Rect::height);
  b.Class<Color>("Color")
      .Factory([](float r, float g, float bl, std::optional<float> a) { return Color(r, g, bl, a.value_or(1)); })
      .Field("r", &Color::r)
      .Field("g", &Color::g)
      .Field("b", &Color::b)
      .Field("a", &Color::a);
  b.Class<Color32>("Color32")
      .Factory([](uint8_t r, uint8_t g, uint8_t bl, uint8_t a) {
        Color32 c;
        c.r = r;
        c.g = g;
        c.b = bl;
        c.a = a;
        return c;
      })
      .Field("r", &Color32::r)
      .Field("g", &Color32::g)
      .Field("b", &Color32::b)
      .Field("a", &Color32::a);

  // Scene objects and components, held weakly: a destroyed one reads as destroyed
  // (EngineObjExtention.IsNull).
  b.Class<engine::GameObject>("GameObject")
      .StaticFunction("Create",
                      [](std::optional<std::string> name, engine::GameObject* parent) {
                        return engine::GameObject::Create(name.value_or("GameObject"), parent);
                      })
      .StaticFunction("CreatePrimitive",
                      [](std::optional<std::string> name) {
                        return engine::CreatePrimitive(engine::PrimitiveType::Cube, name.value_or("Cube"));
                      })
      .StaticFunction("Find", [](const std::string& name) { return engine::GameObject::Find(name); })
      .StaticFunction("Destroy", [](engine::GameObject* go) {
        if (go) engine::Object::Destroy(go);
      })
      .StaticFunction("DontDestroyOnLoad", [](engine::GameObject* go) {
        if (go) engine::Object::DontDestroyOnLoad(go);
      })
      .Property("name", [](engine::GameObject& g) { return g.name(); },
                [](engine::GameObject& g, std::string n) { g.set_name(std::move(n)); })
      .Property("position", &engine::GameObject::position, &engine::GameObject::set_position)
      .Property("localScale", [](engine::GameObject& g) { return g.localScale; },
                [](engine::GameObject& g, engine::Vector3 v) { g.localScale = v; })
      .Property("activeSelf", &engine::GameObject::activeSelf)
      .Property("activeInHierarchy", &engine::GameObject::activeInHierarchy)
      .Property("parent", &engine::GameObject::parent)
      .Property("childCount", &engine::GameObject::childCount)
      .Function("SetActive", &engine::GameObject::SetActive)
      .Function("SetParent", &engine::GameObject::SetParent)
      .Function("GetChild", &engine::GameObject::GetChild);
  b.Class<engine::Component>("Component")
      .Property("gameObject", &engine::Component::gameObject)
      .Property("enabled", &engine::Component::enabled, &engine::Component::set_enabled);
}

}  // namespace emberlyn
