-- The HUD's icon atlas seen from the scripts: loads its texture through the asset registry and
-- makes an engine sprite covering it with AltasUtils.
local AtlasIcons = {}

AtlasIcons.TexturePath = "Assets/ArtAssets/HudAssets/Texture/Atlas/hud_icons.png"

-- Returns the sprite (nil when the texture is missing) and a line saying what was made.
function AtlasIcons.Make()
  local request = vorn.Assets.LoadAsset(AtlasIcons.TexturePath, nil)
  if request == nil or request.error ~= "" then
    return nil, "atlas icons: no texture (" .. (request and request.error or "no request") .. ")"
  end
  local sprite = AltasUtils.CreateSpriteFromTexture(Texture2D.FromAsset(request.asset))
  if sprite == nil then
    request:Release()
    return nil, "atlas icons: not a texture"
  end
  -- The request stays with the sprite for the rest of the run.
  AtlasIcons.request = request
  local r = sprite.rect
  return sprite, string.format("atlas icons: sprite %dx%d, pivot %.1f,%.1f", r.width, r.height, sprite.pivot.x,
    sprite.pivot.y)
end

return AtlasIcons
