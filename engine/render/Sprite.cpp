/*
 * Makes sprites through OwnedObjects and converts their pixel rectangle to texture coordinates.
 */
#include "engine/render/Sprite.h"

#include "engine/render/OwnedObjects.h"

namespace engine {

Sprite* Sprite::Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit, std::string name) {
  return OwnedObjects::Make<Sprite>(texture, rect, pivot, pixelsPerUnit, std::move(name));
}

Rect Sprite::textureRect() const {
  Texture2D* t = texture();
  if (!t || t->width() <= 0 || t->height() <= 0) return {0, 0, 1, 1};
  const float w = static_cast<float>(t->width()), h = static_cast<float>(t->height());
  // In a 128 x 64 texture, the rectangle (32, 0, 64, 32) gives (0.25, 0, 0.5, 0.5).
  return {rect_.x / w, rect_.y / h, rect_.width / w, rect_.height / h};
}

}  // namespace engine
