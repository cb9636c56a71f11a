#include "atlas/AltasUtils.h"
#include "atlas/AtlasBindings.h"
#include "binder/Binder.h"

namespace emberlyn {

void RegisterAltasUtilsBindings(lua::Binder& b) {
  // Engine objects, held weakly: a destroyed one reads as destroyed.
  b.Class<engine::Texture2D>("Texture2D")
      // The texture of a loaded asset (request.asset); nil for other kinds.
      .StaticFunction("FromAsset",
                      [](const engine::AssetPtr& a) -> engine::Texture2D* {
                        auto t = engine::AssetCast<engine::Texture2D>(a);
                        return t && t->alive() ? t.get() : nullptr;
                      })
      .Property("width", &engine::Texture2D::width)
      .Property("height", &engine::Texture2D::height)
      .Property("name", [](engine::Texture2D& t) { return t.name(); });
  b.Class<engine::Sprite>("Sprite")
      .Property("texture", &engine::Sprite::texture)
      .Property("rect", [](engine::Sprite& s) { return s.rect(); })
      .Property("pivot", &engine::Sprite::pivot);
  b.Class<AltasUtils>("AltasUtils").StaticFunction("CreateSpriteFromTexture", &AltasUtils::CreateSpriteFromTexture);
}

void RegisterAtlasBindings(lua::Binder& b) { RegisterAltasUtilsBindings(b); }

}  // namespace emberlyn
