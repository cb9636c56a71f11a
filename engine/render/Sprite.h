#pragma once
// A sprite: a rectangle of a texture (pixels, origin bottom-left) with a pivot (0..1 of the
// rectangle). Engine-owned when made with Create.
#include <string>

#include "engine/core/Object.h"
#include "engine/math/Types.h"
#include "engine/render/Texture2D.h"

namespace engine {

class Sprite final : public Object {
 public:
  static Sprite* Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit = 100, std::string name = {});

  Sprite(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit, std::string name)
      : Object(std::move(name)), texture_(texture), rect_(rect), pivot_(pivot), pixelsPerUnit_(pixelsPerUnit) {}

  Texture2D* texture() const { return texture_.get(); }
  const Rect& rect() const { return rect_; }
  Vector2 pivot() const { return pivot_; }
  float pixelsPerUnit() const { return pixelsPerUnit_; }
  // The rectangle in texture coordinates (0..1); the unit rectangle without a texture.
  Rect textureRect() const;

 private:
  Handle<Texture2D> texture_;
  Rect rect_;
  Vector2 pivot_;
  float pixelsPerUnit_;
};

}  // namespace engine
