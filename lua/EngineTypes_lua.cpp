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
      .About("A pair of numbers: a 2D point, size or direction (screen and canvas values are in pixels).")
      .Factory([](std::optional<float> x, std::optional<float> y) { return Vector2(x.value_or(0), y.value_or(0)); })
      .Doc("Makes a vector; a missing coordinate is 0.", {"x", "y"})
      .Field("x", &Vector2::x)
      .Doc("The first (horizontal) coordinate.")
      .Field("y", &Vector2::y)
      .Doc("The second (vertical) coordinate.");
  b.Class<Vector3>("Vector3")
      .About("Three numbers: a point, scale or direction in world space.")
      .Factory([](std::optional<float> x, std::optional<float> y, std::optional<float> z) {
        return Vector3(x.value_or(0), y.value_or(0), z.value_or(0));
      })
      .Doc("Makes a vector; a missing coordinate is 0.", {"x", "y", "z"})
      .Field("x", &Vector3::x)
      .Doc("The x coordinate.")
      .Field("y", &Vector3::y)
      .Doc("The y coordinate.")
      .Field("z", &Vector3::z)
      .Doc("The z coordinate.");
  b.Class<Vector4>("Vector4")
      .About("Four numbers, for values such as margins or shader parameters.")
      .Factory([](std::optional<float> x, std::optional<float> y, std::optional<float> z, std::optional<float> w) {
        Vector4 v;
        v.x = x.value_or(0);
        v.y = y.value_or(0);
        v.z = z.value_or(0);
        v.w = w.value_or(0);
        return v;
      })
      .Doc("Makes a vector; a missing coordinate is 0.", {"x", "y", "z", "w"})
      .Field("x", &Vector4::x)
      .Doc("The first coordinate.")
      .Field("y", &Vector4::y)
      .Doc("The second coordinate.")
      .Field("z", &Vector4::z)
      .Doc("The third coordinate.")
      .Field("w", &Vector4::w)
      .Doc("The fourth coordinate.");
  b.Class<Rect>("Rect")
      .About("A rectangle: the corner at (`x`, `y`) and a width and height.")
      .Factory([](std::optional<float> x, std::optional<float> y, std::optional<float> w, std::optional<float> h) {
        Rect r;
        r.x = x.value_or(0);
        r.y = y.value_or(0);
        r.width = w.value_or(0);
        r.height = h.value_or(0);
        return r;
      })
      .Doc("Makes a rectangle; a missing value is 0.", {"x", "y", "width", "height"})
      .Field("x", &Rect::x)
      .Doc("The x of the corner the rectangle starts from.")
      .Field("y", &Rect::y)
      .Doc("The y of the corner the rectangle starts from.")
      .Field("width", &Rect::width)
      .Doc("The width.")
      .Field("height", &Rect::height)
      .Doc("The height.");
  b.Class<Color>("Color")
      .About("A colour with red, green, blue and alpha channels as numbers from 0 to 1.")
      .Factory([](float r, float g, float bl, std::optional<float> a) { return Color(r, g, bl, a.value_or(1)); })
      .Doc("Makes a colour; alpha defaults to 1 (opaque).", {"r", "g", "b", "a"})
      .Field("r", &Color::r)
      .Doc("Red, 0 to 1.")
      .Field("g", &Color::g)
      .Doc("Green, 0 to 1.")
      .Field("b", &Color::b)
      .Doc("Blue, 0 to 1.")
      .Field("a", &Color::a)
      .Doc("Alpha: 0 transparent, 1 opaque.");
  b.Class<Color32>("Color32")
      .About("A colour with 8-bit red, green, blue and alpha channels, each a whole number from 0 to 255.")
      .Factory([](uint8_t r, uint8_t g, uint8_t bl, uint8_t a) {
        Color32 c;
        c.r = r;
        c.g = g;
        c.b = bl;
        c.a = a;
        return c;
      })
      .Doc("Makes a colour; all four channels are needed (255 alpha is opaque).", {"r", "g", "b", "a"})
      .Field("r", &Color32::r)
      .Doc("Red, 0 to 255.")
      .Field("g", &Color32::g)
      .Doc("Green, 0 to 255.")
      .Field("b", &Color32::b)
      .Doc("Blue, 0 to 255.")
      .Field("a", &Color32::a)
      .Doc("Alpha, 0 (transparent) to 255 (opaque).");

  // Scene objects and components, held weakly: a destroyed one reads as destroyed
  // (EngineObjExtention.IsNull).
  b.Class<engine::GameObject>("GameObject")
      .About(
          "A scene object: a name, an active flag, a parent with ordered children, a placement, and the components "
          "(texts, images, lists, listeners) added to it. Scripts hold it weakly: once destroyed it reads as destroyed "
          "(check with `EngineObjExtention.IsNull`).")
      .StaticFunction("Create",
                      [](std::optional<std::string> name, engine::GameObject* parent) {
                        return engine::GameObject::Create(name.value_or("GameObject"), parent);
                      })
      .Doc(
          "Makes a new active object named `name` (default \"GameObject\") under `parent`, or as a root when `parent` "
          "is nil, and returns it.",
          {"name", "parent"})
      .StaticFunction("CreatePrimitive",
                      [](std::optional<std::string> name) {
                        return engine::CreatePrimitive(engine::PrimitiveType::Cube, name.value_or("Cube"));
                      })
      .Doc("Makes a cube object with a mesh, named `name` (default \"Cube\"), as a root, and returns it.", {"name"})
      .StaticFunction("Find", [](const std::string& name) { return engine::GameObject::Find(name); })
      .Doc(
          "The first active object with that name; \"a/b\" finds an active `b` whose parent is named `a`, and a "
          "leading \"/\" requires `a` to be a root. Nil when none.",
          {"name"})
      .StaticFunction("Destroy",
                      [](engine::GameObject* go) {
                        if (go) engine::Object::Destroy(go);
                      })
      .Doc("Destroys the object with its children and components at the end of the current frame; nil is ignored.",
           {"go"})
      .StaticFunction("DontDestroyOnLoad",
                      [](engine::GameObject* go) {
                        if (go) engine::Object::DontDestroyOnLoad(go);
                      })
      .Doc("Marks the object's root to survive scene changes; nil is ignored.", {"go"})
      .Property(
          "name", [](engine::GameObject& g) { return g.name(); },
          [](engine::GameObject& g, std::string n) { g.set_name(std::move(n)); })
      .Doc("The object's name, as `Find` searches it.")
      .Property("position", &engine::GameObject::position, &engine::GameObject::set_position)
      .Doc("The position in world space; setting it moves the object so that it lands there whatever its parent.")
      .Property(
          "localScale", [](engine::GameObject& g) { return g.localScale; },
          [](engine::GameObject& g, engine::Vector3 v) { g.localScale = v; })
      .Doc("The scale relative to the parent (1, 1, 1 by default).")
      .Property("activeSelf", &engine::GameObject::activeSelf)
      .Doc("The object's own active flag, as `SetActive` last set it.")
      .Property("activeInHierarchy", &engine::GameObject::activeInHierarchy)
      .Doc("True when the object and all its parents are active.")
      .Property("parent", &engine::GameObject::parent)
      .Doc("The parent object, or nil for a root.")
      .Property("childCount", &engine::GameObject::childCount)
      .Doc("How many children the object has.")
      .Function("SetActive", &engine::GameObject::SetActive)
      .Doc(
          "Turns the object on or off; its children are drawn and updated only while it and all its parents are "
          "active.",
          {"active"})
      .Function("SetParent", &engine::GameObject::SetParent)
      .Doc(
          "Moves the object under `parent` (nil makes it a root); a destroyed parent, or one of the object's own "
          "descendants, is refused.",
          {"parent"})
      .Function("GetChild", &engine::GameObject::GetChild)
      .Doc("The child at `index` (0-based, in order), or nil when the index is out of range.", {"index"});
  b.Class<engine::Component>("Component")
      .About("The common base of everything added to a `GameObject` (texts, images, lists, tweens, listeners).")
      .Property("gameObject", &engine::Component::gameObject)
      .Doc("The object the component is on.")
      .Property("enabled", &engine::Component::enabled, &engine::Component::set_enabled)
      .Doc("Whether the component runs and draws; a disabled component keeps its settings.");
}

}  // namespace emberlyn
