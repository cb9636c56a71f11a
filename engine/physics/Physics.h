#pragma once
// Colliders and rigid bodies as holders. Nothing is simulated: tests (and tools) say which colliders
// touch, and the physics step, run after every fixed step, delivers the contact hooks as an engine
// would: enter in the first step of a contact, stay in each later step while it lasts, exit in the
// step after it ended. A pair with a trigger in it reports trigger hooks (with the other collider),
// any other pair collision hooks (with a collision record describing the other side), to every
// component of both objects. A pair whose collider is destroyed or disabled is dropped without hooks.
#include <cstddef>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Types.h"

namespace engine {

class Rigidbody;

class Collider : public Component {
 public:
  bool isTrigger = false;
  Vector3 center;
  Vector3 size{1, 1, 1};
  // The rigid body on this object or the nearest parent, or null.
  Rigidbody* attachedRigidbody() const;
};

class Rigidbody : public Component {
 public:
  float mass = 1;
  bool isKinematic = false;
  bool useGravity = true;
  Vector3 velocity;
};

struct ContactPoint {
  Vector3 point;
  Vector3 normal;
};

// What one side of a collision learns about the other. A value: it stays readable after the call.
struct Collision {
  Handle<Collider> collider;      // the other collider
  Handle<GameObject> gameObject;  // its object
  Handle<Rigidbody> rigidbody;    // its rigid body, if any
  Vector3 relativeVelocity;
  std::vector<ContactPoint> contacts;
};

class Physics {
 public:
  // The pair starts touching; its enter hooks run in the next physics step. A pair that already
  // touches keeps touching (the velocity and contacts are updated).
  static void BeginContact(Collider* a, Collider* b, Vector3 relativeVelocity = {},
                           std::vector<ContactPoint> contacts = {});
  // The pair stops touching; its exit hooks run in the next physics step.
  static void EndContact(Collider* a, Collider* b);
  static size_t contactCount();
  // One physics step (the engine runs it after each fixed step; tests may call it directly).
  static void Step();
};

}  // namespace engine
