#pragma once
// Script bindings of the atlas folder (atlas/*_lua.cpp): Texture2D (with FromAsset for a loaded
// asset) and Sprite, what AltasUtils takes and hands out, and AltasUtils.
namespace emberlyn {
namespace lua {
class Binder;
}
void RegisterAltasUtilsBindings(lua::Binder& b);
// All of the above.
void RegisterAtlasBindings(lua::Binder& b);
}  // namespace emberlyn
