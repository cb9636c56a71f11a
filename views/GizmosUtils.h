#pragma once
// Outlines on the ground plane for the editing tool's debug drawing (engine::Gizmos).
namespace emberlyn {

class GizmosUtils {
 public:
  // The axis-aligned rectangle of width x height centred on (xCenter, yCenter) of the x-z plane, at
  // height worldHeight, in the current gizmo colour.
  static void DrawRect(float xCenter, float yCenter, float width, float height, float worldHeight);
};

}  // namespace emberlyn
