-- The demo's head titles and floating numbers through the HUD facade: after login, a main title
-- for the player's actor and two more actors, each with a bar whose progress moves over time, and
-- damage numbers on a timer, spaced so that each one can be read.
local HudDemo = {}

local SettingPath = "Assets/ArtAssets/HudAssets/Setting/HudSetting.objtpl"
local FontPath = "Assets/ArtAssets/HudAssets/Font/HudFont.objtpl"

local Actors = {
  { name = "Hero", text = "勇者 Lv7", pos = Vector3(0, -1.2, 5), bar = "bar_green", hp = 1.0 },
  { name = "Wolf", text = "灰狼", pos = Vector3(-2.2, -1.2, 7.5), bar = "bar_red", hp = 0.7 },
  { name = "Bandit", text = "山贼头目", pos = Vector3(2.4, -1.2, 8), bar = "bar_red", hp = 0.45 },
}

local function Attr(align, r, g, b)
  local a = HudTitleAttribute()
  a.Style = HudTitleAttribute.Effect.Shadow
  a.clrShadow = Color32(0, 0, 0, 200)
  a.OffsetX, a.OffsetY = 1, -1
  local c = Color(r, g, b, 1)
  a.clrLeftUp, a.clrLeftDown, a.clrRightUp, a.clrRightDown = c, c, c, c
  a.CharGap, a.LineGap, a.Height = 1, 2, 20
  a.AlignType = align
  return a
end

local function MakeTitle(actor, bossStyle)
  local go = GameObject.CreatePrimitive(actor.name)
  go.position = actor.pos
  go.localScale = Vector3(0.6, 1.2, 0.6)
  actor.go = go
  actor.title = HUDSystem.CreateTitle(go, 0.2)
  local centre = Attr(HUDAlignType.align_center, 1, 1, 1)
  -- Rows from the bottom up: the bar, then the name.
  actor.barIndex = HUDSystem.PushProgressBarIntoTitle(actor.title, 64, 12, "bar_bg", 60, 8, actor.bar, centre, true)
  HUDSystem.SetBarProgress(actor.title, actor.barIndex, actor.hp)
  HUDSystem.PushTextIntoTitle(actor.title, actor.text, bossStyle or Attr(HUDAlignType.align_center, 1, 0.95, 0.6), true)
end

-- A village beyond the view: sixty named villagers whose names bring about 180 new characters to
-- the HUD font, so its glyph texture grows and repacks while the titles above are shown.
local function Utf8(cp)
  return string.char(0xE0 + math.floor(cp / 4096), 0x80 + math.floor(cp / 64) % 64, 0x80 + cp % 64)
end

local function MakeVillagers()
  local centre = HudTitleAttribute()
  centre.AlignType = HUDAlignType.align_center
  for i = 0, 59 do
    local go = GameObject.Create("Villager" .. i)
    go.position = Vector3(-80 - i, 0, 10)
    local title = HUDSystem.CreateTitle(go, 0.2)
    local first = 0x5E00 + 3 * i
    HUDSystem.PushTextIntoTitle(title, Utf8(first) .. Utf8(first + 1) .. Utf8(first + 2), centre, true)
  end
end

function HudDemo.Start(styles)
  HUDSystem.Init(SettingPath, FontPath)
  Routine.Start(function()
    -- The atlas configuration is read a frame after Init: icons and bars wait for it.
    Routine.WaitSeconds(0.1)
    for i, actor in ipairs(Actors) do MakeTitle(actor, i == 3 and styles and styles.boss or nil) end
    print("hud: " .. #Actors .. " titles made (ids " .. Actors[1].title .. " to " .. Actors[#Actors].title .. ")")
    Routine.Start(function()
      Routine.WaitSeconds(0.2)
      MakeVillagers()
      print("hud: 60 villagers beyond the view")
    end)
    -- The hero strikes the two foes in turn, one blow every 0.4 s, so each foe's numbers rise
    -- 0.8 s apart and stay readable; every fourth blow the hero gains experience.
    local tick = 0
    while true do
      Routine.WaitSeconds(0.4)
      tick = tick + 1
      local actor = Actors[2 + tick % 2]
      actor.hp = math.max(0.05, actor.hp - 0.04)
      HUDSystem.SetBarProgress(actor.title, actor.barIndex, actor.hp)
      HUDSystem.AddHudNumber(actor.go, HUDNumberRenderType.HUD_SHOW_COMMON_ATTACK, true, -(100 + 37 * tick), false, false, true)
      if tick % 4 == 0 then HUDSystem.AddHudNumber(Actors[1].go, HUDNumberRenderType.HUD_SHOW_EXP_ADD, true, 20 * tick, true, true, false) end
    end
  end)
end

return HudDemo
