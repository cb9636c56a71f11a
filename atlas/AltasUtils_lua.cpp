/*
 * Lets scripts go from a loaded asset to a texture and from a texture to a sprite. Texture2D,
 * Sprite and AltasUtils are each registered with the binder as a class with its documentation
 * text. FromAsset gives the texture that CreateSpriteFromTexture takes, and the sprite it returns
 * can be read back through its texture, rect and pivot.
 */
#include "atlas/AltasUtils.h"
#include "atlas/AtlasBindings.h"
#include "binder/Binder.h"

namespace emberlyn {

void RegisterAltasUtilsBindings(lua::Binder& b) {
  // Engine objects, held weakly: a destroyed one reads as destroyed.
  b.Class<engine::Texture2D>("Texture2D")
      .About(
          "An image loaded into memory, for example from a texture asset. Held weakly: it reads as destroyed once its "
          "bundle is unloaded.")
      // The texture of a loaded asset (request.asset); nil for other kinds.
      .StaticFunction("FromAsset",
                      [](const engine::AssetPtr& a) -> engine::Texture2D* {
                        // The cast gives null for an asset of another kind, so that is tested
                        // before alive() is asked. An unloaded texture therefore reaches the
                        // script as nil, not as a destroyed object.
                        auto t = engine::AssetCast<engine::Texture2D>(a);
                        return t && t->alive() ? t.get() : nullptr;
                      })
      .Doc(
          "The texture of a loaded asset (such as `request.asset` of a \"texture\" load), or nil for another kind or "
          "an unloaded asset.",
          {"asset"})
      .Property("width", &engine::Texture2D::width)
      .Doc("The width in pixels.")
      .Property("height", &engine::Texture2D::height)
      .Doc("The height in pixels.")
      .Property("name", [](engine::Texture2D& t) { return t.name(); })
      .Doc("The texture's name.");
  b.Class<engine::Sprite>("Sprite")
      .About("A rectangle of a texture, with a pivot, that images draw.")
      .Property("texture", &engine::Sprite::texture)
      .Doc("The texture the sprite is cut from.")
      .Property("rect", [](engine::Sprite& s) { return s.rect(); })
      .Doc("The rectangle in the texture, in pixels with the origin at the bottom-left.")
      .Property("pivot", &engine::Sprite::pivot)
      .Doc("The pivot as a fraction (0 to 1) of the rectangle; (0.5, 0.5) is the centre.");
  b.Class<AltasUtils>("AltasUtils")
      .About("Small sprite helpers.")
      .StaticFunction("CreateSpriteFromTexture", &AltasUtils::CreateSpriteFromTexture)
      .Doc("A sprite covering the whole texture with its pivot in the centre, or nil for no texture.", {"texture"});
}

// The entry point for the whole folder; bindings of a further atlas class need their call added
// here.
void RegisterAtlasBindings(lua::Binder& b) { RegisterAltasUtilsBindings(b); }

}  // namespace emberlyn
