-- After login: a panel pops open, gain numbers rise over it, a radar chart shows five attributes and
-- a calendar shows the current month (the engine's "now").
local WidgetsDemo = {}

local function Rect(go, size, pos, anchor)
  local a = anchor or Vector2(0.5, 0.5)
  RectTransform.Of(go):Set(a, a, Vector2(0.5, 0.5), size, pos or Vector2(0, 0))
end

local function Label(parent, text, size, pos, fontSize)
  local go = GameObject.Create("Label", parent)
  Rect(go, size, pos)
  local t = Text.Add(go)
  t.text = text
  t.fontSize = fontSize or 18
  t.color = Color(0.95, 0.92, 0.85, 1)
  return t
end

local function RadarChart(panel)
  local holder = GameObject.Create("Radar", panel)
  Rect(holder, Vector2(90, 90), Vector2(-150, -10))
  local chart = AttrStarImage.Add(holder)
  chart.Material = Material.NewUI(Color(0.35, 0.7, 0.95, 0.9))
  local attributes = { 80, 55, 95, 40, 70 }
  chart:SetMax(#attributes)
  for i, v in ipairs(attributes) do chart:SetValue(i - 1, v) end
  chart:UpdateDisplay()
  -- Each name centred on its spoke (clockwise from the top, as the chart draws them), past its tip.
  local names = { "力量", "敏捷", "智力", "体质", "幸运" }
  for i, name in ipairs(names) do
    local a = math.rad((i - 1) * 72)
    local label = Label(panel, name, Vector2(60, 24), Vector2(-150 + math.sin(a) * 110, -10 + math.cos(a) * 110), 16)
    label.alignment = 4  -- middle centre
  end
  return chart
end

local function FloatingNumbers(panel)
  -- Below the chart, between its two lower names: the numbers rise towards the chart, not over a name.
  local go = GameObject.Create("Gains", panel)
  Rect(go, Vector2(10, 10), Vector2(-150, -185))
  local hud = HUDText.Get(go)
  hud.fontSize = 28
  hud.applyGradient = true
  hud.gradientTop = Color(1, 0.95, 0.5, 1)
  hud.gradienBottom = Color(0.95, 0.45, 0.1, 1)
  hud:Add(120, Color(1, 1, 1, 1), 1.5)
  hud:Add("暴击!", Color(1, 0.4, 0.3, 1), 1.0)
  hud:Add(-35, Color(1, 0.3, 0.3, 1), 0.5)
  return hud
end

function WidgetsDemo.Show()
  local root = GameObject.Create("WidgetsCanvas")
  RectTransform.Of(root):Stretch()
  Canvas.Add(root).sortingOrder = 10
  local panel = GameObject.Create("Panel", root)
  Rect(panel, Vector2(720, 420), Vector2(0, 0))
  Image.Add(panel).color = Color(0.14, 0.16, 0.22, 0.96)
  Label(panel, "角色 · Role", Vector2(300, 32), Vector2(-150, 170), 22)

  local chart = RadarChart(panel)
  local calendar = Calendar.Create(panel, E_DisplayType.Chinese, 40)
  RectTransform.Of(calendar.gameObject).anchoredPosition = Vector2(170, -10)
  calendar.onDayClick:AddListener(function(d) print("widgets: picked " .. d.year .. "-" .. d.month .. "-" .. d.day) end)

  WidgetsDemo.panel = panel
  TweenUtils.TweenOpen(panel, function()
    WidgetsDemo.hud = FloatingNumbers(panel)
    print("widgets: panel open, calendar " .. calendar.title .. ", radar of " .. #chart.Attributes)
  end)
end

return WidgetsDemo
