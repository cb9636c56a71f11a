#pragma once
// Debug drawing for the editing tool. The running game never draws it: only the editing pass
// (Gizmos::RunEditingPass, which tests run) calls the components' OnDrawGizmos hooks, and what they
// draw is recorded for inspection.
#include <vector>

#include "engine/math/Types.h"

namespace engine {

class Gizmos {
 public:
  enum class Kind { Line, WireCube, Sphere, WireSphere };
  struct Drawing {
    Kind kind;
    Color color;
    Vector3 a;  // line start, or centre
    Vector3 b;  // line end, or cube size
    float radius = 0;
  };

  static inline Color color{1, 1, 1, 1};
  static void DrawLine(Vector3 from, Vector3 to);
  static void DrawWireCube(Vector3 center, Vector3 size);
  static void DrawSphere(Vector3 center, float radius);
  static void DrawWireSphere(Vector3 center, float radius);

  // Clears the record, then calls OnDrawGizmos on every live component of active objects (creation
  // order). Outside this pass drawing calls record nothing.
  static void RunEditingPass();
  static const std::vector<Drawing>& drawings();
  static void Reset();
};

}  // namespace engine
