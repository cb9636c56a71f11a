#pragma once
// Small atlas helpers offered to the scripts.
#include "engine/render/Sprite.h"

namespace emberlyn {

class AltasUtils {
 public:
  // A sprite covering the whole texture, pivot in the centre; none for no texture.
  static engine::Sprite* CreateSpriteFromTexture(engine::Texture2D* texture);
};

}  // namespace emberlyn
