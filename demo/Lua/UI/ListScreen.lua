-- The demo's list screen: a bag of 10,000 items in a ScrollList grid (an icon and a label per item),
-- scrolled by a drag the script injects through the event system over a few frames, as a finger
-- would. Shown after the login; a captured frame of the player shows it.
local ListScreen = {}

local ItemCount = 10000
local PerLine = 4
local Names = { "剑", "Shield", "药水", "Ring", "弓", "Scroll", "宝石", "Boots" }
local Colors = {
  Color(0.90, 0.35, 0.30, 1), Color(0.30, 0.70, 0.40, 1), Color(0.30, 0.50, 0.90, 1),
  Color(0.95, 0.75, 0.25, 1), Color(0.65, 0.40, 0.85, 1),
}

local function Child(parent, name, anchorMin, anchorMax, pivot, size, pos)
  local go = GameObject.Create(name, parent)
  RectTransform.Of(go):Set(anchorMin, anchorMax, pivot, size, pos)
  return go
end

local function BuildScreen()
  local root = GameObject.Create("ListScreen")
  RectTransform.Of(root):Stretch()
  Canvas.Add(root).sortingOrder = 10
  local bg = Image.Add(root)
  bg.color = Color(0.10, 0.11, 0.14, 1)
  bg.raycastTarget = false

  local title = Text.Add(Child(root, "Title", Vector2(0.5, 1), Vector2(0.5, 1), Vector2(0.5, 1),
    Vector2(600, 60), Vector2(0, -10)))
  title.fontSize = 32
  title.alignment = 1  -- upper centre
  title.text = "背包 Bag  (" .. ItemCount .. ")"

  local view = Child(root, "Bag", Vector2(0.5, 0.5), Vector2(0.5, 0.5), Vector2(0.5, 0.5),
    Vector2(860, 560), Vector2(0, -30))
  Image.Add(view).color = Color(0.20, 0.22, 0.27, 1)
  local port = Child(view, "Viewport", Vector2(0, 0), Vector2(1, 1), Vector2(0, 1), Vector2(0, 0), Vector2(0, 0))
  RectMask2D.Add(port)
  local content = Child(port, "Content", Vector2(0, 1), Vector2(0, 1), Vector2(0, 1), Vector2(860, 0), Vector2(0, 0))
  local scroll = ScrollRect.Add(view)
  scroll.content = RectTransform.Of(content)
  scroll.viewport = RectTransform.Of(port)
  scroll.horizontal = false

  -- The item template: a tile, an icon, a label.
  local tile = Child(root, "Tile", Vector2(0.5, 0.5), Vector2(0.5, 0.5), Vector2(0.5, 0.5), Vector2(206, 96), Vector2(0, 0))
  Image.Add(tile).color = Color(0.30, 0.32, 0.38, 1)
  Image.Add(Child(tile, "Icon", Vector2(0, 0.5), Vector2(0, 0.5), Vector2(0, 0.5), Vector2(64, 64), Vector2(12, 0)))
  local label = Text.Add(Child(tile, "Label", Vector2(0, 0), Vector2(1, 1), Vector2(0, 0.5), Vector2(-90, 0), Vector2(86, 0)))
  label.fontSize = 22
  label.alignment = 3  -- middle left
  tile:SetActive(false)

  local list = ScrollList.Get(view)
  list.rowSpace = 8
  list.columuSpace = 8
  list.marginLeft = 8
  list.marginTop = 8
  list.onItemRender = function(index, rt)
    local go = rt.gameObject
    Image.Add(go:GetChild(0)).color = Colors[index % #Colors + 1]
    Text.Add(go:GetChild(1)).text = tostring(index + 1) .. " " .. Names[index % #Names + 1]
  end
  return root, view, list, tile
end

-- A drag of `distance` pixels upwards over `frames` frames; the finger rests for a few frames before
-- it lifts.
local HoldFrames = 3
local function Drag(fromPoint, distance, frames)
  local step = 0
  local dragging = false
  return function()
    local to = Vector2(fromPoint.x, fromPoint.y + distance)
    if step == 0 then
      EventSystem.PointerDown(fromPoint)
      dragging = true
    elseif step <= frames then
      EventSystem.PointerMove(Vector2(fromPoint.x, fromPoint.y + distance * step / frames))
    elseif step <= frames + HoldFrames then
      EventSystem.PointerMove(to)
    elseif dragging then
      EventSystem.PointerUp(to)
      dragging = false
      return true
    end
    step = step + 1
    return false
  end
end

-- The first item whose tile shows at the top of the view, from how far the content has moved: row r
-- ends RowPitch * (r + 1) below the content's top (its top margin and its gap included).
local RowPitch = 96 + 8
local function FirstVisibleItem(content)
  local scrolled = math.max(content.anchoredPosition.y, 0)
  return math.floor(scrolled / RowPitch) * PerLine + 1, scrolled
end

-- `onScrolled` runs once the injected drags are over (the finger lifted), before anything else opens
-- over the list.
function ListScreen.Show(onScrolled)
  local root, view, list, tile = BuildScreen()
  list.MaxPerLine = PerLine
  list.ChildCount = ItemCount
  list.Child = tile
  local scroll = ScrollRect.Add(view)
  local content = scroll.content
  local from = RectTransform.Of(view):ScreenCenter()
  local drags = { Drag(from, 900, 6), Drag(from, 400, 4) }
  local current = 1
  local waited = 0
  Looper.AddUpdate(function()
    if current > #drags then return end
    if waited < 10 then waited = waited + 1; return end
    if drags[current]() then
      current = current + 1
      waited = 0
      if current > #drags then
        -- A last touch holds the list where the drags left it (it would glide on for seconds).
        scroll:StopMovement()
        local first, scrolled = FirstVisibleItem(content)
        print(string.format("list screen: %d items, %d per line, first visible item %d after dragging %d px",
          list.ChildCount, list.MaxPerLine, first, math.floor(scrolled + 0.5)))
        if onScrolled then onScrolled() end
      end
    end
  end)
  print("list screen shown: " .. ItemCount .. " items")
end

return ListScreen
