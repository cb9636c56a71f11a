#pragma once
// Components that carry data the scene data fills in and the scripts read.
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace emberlyn {

// Ordered key-value texts; keys compare as exact texts and the first match counts.
class ParamSet : public engine::Component {
 public:
  std::vector<std::string> Keys;
  std::vector<std::string> Values;

  static ParamSet* Get(engine::GameObject* go);
  // Replaces the value of an existing key, else appends the pair.
  void Add(const std::string& key, const std::string& value);
  bool ContainKey(const std::string& key) const;
  // The key's value; empty when the key is missing or has no value.
  std::string Get(const std::string& key) const;

 private:
  int IndexOf(const std::string& key) const;
};

class CustomTag : public engine::Component {
 public:
  std::string Tag;
  static CustomTag* Get(engine::GameObject* go);
};

class FlyPointData : public engine::Component {
 public:
  std::vector<std::string> AnimaSequence;
  static FlyPointData* Get(engine::GameObject* go);
};

class EffectTime : public engine::Component {
 public:
  float Duation = 0;
};

// Axis-aligned rectangles on the ground plane (x and z), centred on the object.
class PhysicsObject : public engine::Component {
 public:
  float RectWidth = 0;
  float RectHeight = 0;
  bool Static = false;
  bool Obstacle = false;
  bool PathBlock = false;

  static PhysicsObject* Get(engine::GameObject* go);
  float Xmin() const;
  float Ymin() const;
  void OnDrawGizmos() override;
};

class PhysicsScene : public engine::Component {
 public:
  float RectWidth = 0;
  float RectHeight = 0;

  static PhysicsScene* Get(engine::GameObject* go);
  float Xmin() const;
  float Ymin() const;
  void OnDrawGizmos() override;
};

// Lets scene data place the views and data components by type name (fields by their names).
void RegisterViewTemplateComponents();

}  // namespace emberlyn
