/*
 * Builds a sprite over a full texture: a 256 by 128 texture gives the rect 0, 0, 256, 128.
 */
#include "atlas/AltasUtils.h"

namespace emberlyn {

engine::Sprite* AltasUtils::CreateSpriteFromTexture(engine::Texture2D* texture) {
  if (!texture) return nullptr;
  const engine::Rect rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
  return engine::Sprite::Create(texture, rect, {0.5f, 0.5f}, 100, texture->name());
}

}  // namespace emberlyn
