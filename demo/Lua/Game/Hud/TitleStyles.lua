-- Text styles of the demo's head titles beyond the HUD settings asset: made by the script with
-- HudTitleAttribute, for the title pushes that take a style of their own.
local TitleStyles = {}

-- The boss name: outlined, gold at the top fading to orange at the bottom.
function TitleStyles.Make()
  local boss = HudTitleAttribute()
  boss.Style = HudTitleAttribute.Effect.Outline
  boss.clrShadow = Color32(60, 0, 0, 255)
  boss.OffsetX, boss.OffsetY = 1, 1
  local top, bottom = Color(1, 0.85, 0.3, 1), Color(1, 0.4, 0.1, 1)
  boss.clrLeftUp, boss.clrRightUp = top, top
  boss.clrLeftDown, boss.clrRightDown = bottom, bottom
  boss.CharGap, boss.LineGap, boss.Height = 1, 2, 20
  boss.AlignType = HUDAlignType.align_center
  return { boss = boss }
end

function TitleStyles.Describe(styles)
  local b = styles.boss
  return string.format("hud: boss title style (effect %d, gap %d, align %d)", b.Style, b.CharGap, b.AlignType)
end

return TitleStyles
