#pragma once
// Templates: a tree of named objects with typed component fields, stored in bundles as JSON and
// turned into scene objects by Instantiate. Component types are made by factories registered by
// name (TemplateComponents); a type without a factory is skipped with a warning.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/Asset.h"
#include "engine/math/Types.h"

namespace engine {

class GameObject;

// Structured field data (records, lists of records, curves) kept as JSON: the settings components
// carry their nested values this way.
struct FieldData {
  nlohmann::json value;
  friend bool operator==(const FieldData&, const FieldData&) = default;
};

using FieldValue = std::variant<std::monostate, bool, int64_t, double, std::string, Vector2, Vector3, Vector4, Color,
                                Rect, std::vector<std::string>, FieldData>;

struct ComponentData {
  std::string type;
  std::vector<std::pair<std::string, FieldValue>> fields;

  const FieldValue* Find(std::string_view name) const;
  bool Has(std::string_view name) const { return Find(name) != nullptr; }
  // Typed reads with a fallback; numbers convert between int and float.
  bool GetBool(std::string_view name, bool fallback = false) const;
  int64_t GetInt(std::string_view name, int64_t fallback = 0) const;
  double GetFloat(std::string_view name, double fallback = 0) const;
  std::string GetString(std::string_view name, std::string fallback = {}) const;
  Vector2 GetVector2(std::string_view name, Vector2 fallback = {}) const;
  Vector3 GetVector3(std::string_view name, Vector3 fallback = {}) const;
  Vector4 GetVector4(std::string_view name, Vector4 fallback = {}) const;
  Color GetColor(std::string_view name, Color fallback = {}) const;
  Rect GetRect(std::string_view name, Rect fallback = {}) const;
  std::vector<std::string> GetStrings(std::string_view name) const;
  // A "data" field; null when absent or of another type.
  const nlohmann::json* GetData(std::string_view name) const;
  void Set(std::string name, FieldValue value);
};

struct TemplateNode {
  std::string name = "GameObject";
  bool active = true;
  std::vector<ComponentData> components;
  std::vector<TemplateNode> children;

  const ComponentData* FindComponent(std::string_view type) const;
  // Child by name or relative path "a/b".
  const TemplateNode* FindChild(std::string_view path) const;
};

// JSON forms (see BundleFormat.h). FromJson is strict about types and bounded in depth (64).
nlohmann::json ToJson(const TemplateNode& node);
bool FromJson(const nlohmann::json& j, TemplateNode& out, std::string* why = nullptr);

// Builds scene objects from a node tree in one creation batch, adding components through the
// registered factories.
GameObject* InstantiateNode(const TemplateNode& node, GameObject* parent = nullptr);

class Template : public Asset {
 public:
  static constexpr AssetKind kKind = AssetKind::Template;
  Template() = default;
  Template(std::string type, TemplateNode root) : type_(std::move(type)), root_(std::move(root)) {}
  AssetKind kind() const override { return kKind; }
  const std::string& typeName() const override { return type_; }
  const TemplateNode& root() const { return root_; }
  TemplateNode& root() { return root_; }
  GameObject* Instantiate(GameObject* parent = nullptr) const { return InstantiateNode(root_, parent); }

 private:
  std::string type_;
  TemplateNode root_;
};

// A scene: root nodes, built by SceneManager when the scene loads.
class SceneAsset : public Asset {
 public:
  static constexpr AssetKind kKind = AssetKind::Scene;
  SceneAsset() = default;
  explicit SceneAsset(std::vector<TemplateNode> roots) : roots_(std::move(roots)) {}
  AssetKind kind() const override { return kKind; }
  const std::vector<TemplateNode>& roots() const { return roots_; }

  nlohmann::json ToJson() const;
  static std::shared_ptr<SceneAsset> FromJson(const nlohmann::json& j, std::string* why = nullptr);

 private:
  std::vector<TemplateNode> roots_;
};

// Factories of component types named in templates.
class TemplateComponents {
 public:
  using Factory = std::function<void(GameObject& go, const ComponentData& data)>;
  static void Register(std::string type, Factory factory);
  static void Unregister(const std::string& type);
  static bool Has(const std::string& type);
  // Runs the factory; false (and a warning) when none is registered.
  static bool Build(GameObject& go, const ComponentData& data);
};

}  // namespace engine
