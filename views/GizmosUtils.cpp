/*
 * Turns a centre, a size and a height into four corners of a flat rectangle and joins them with
 * gizmo lines.
 */
#include "views/GizmosUtils.h"

#include "engine/core/Gizmos.h"

namespace emberlyn {

void GizmosUtils::DrawRect(float xCenter, float yCenter, float width, float height, float worldHeight) {
  // Centre (2, 3) with size 4 x 2 spans x 0 to 4 and z 2 to 4.
  const float w = width / 2, h = height / 2;
  const engine::Vector3 c0(xCenter - w, worldHeight, yCenter - h);
  const engine::Vector3 c1(xCenter - w, worldHeight, yCenter + h);
  const engine::Vector3 c2(xCenter + w, worldHeight, yCenter + h);
  const engine::Vector3 c3(xCenter + w, worldHeight, yCenter - h);
  engine::Gizmos::DrawLine(c0, c1);
  engine::Gizmos::DrawLine(c1, c2);
  engine::Gizmos::DrawLine(c2, c3);
  engine::Gizmos::DrawLine(c3, c0);
}

}  // namespace emberlyn
