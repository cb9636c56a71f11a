-- What the script host gives the game beyond the bindings: data objects read as tables, a save file
-- in the data folder, and the sandbox's limits (no ffi, no files outside the data folder).
local HostDemo = {}

local function ReadSettings()
  local request = vorn.Assets.LoadAsset("Assets/Demo/Data/settings.asset", "data")
  if request == nil or request.error ~= "" then return nil end
  local asset = request.asset
  local data = asset and asset.data
  local typeName = asset and asset.typeName
  request:Release()
  return data, typeName
end

local function SaveAndReadBack(text)
  local file, err = io.open("demo_save.txt", "w")
  if not file then return "save failed: " .. tostring(err) end
  file:write(text)
  file:close()
  local back = io.open("demo_save.txt", "r")
  local read = back and back:read("*a")
  if back then back:close() end
  os.remove("demo_save.txt")
  return read == text and "written and read back" or "read back differs"
end

-- Returns a line per feature.
function HostDemo.Run()
  local lines = {}
  local settings, typeName = ReadSettings()
  if settings then
    lines[#lines + 1] = "data: " .. typeName .. ", difficulty " .. settings.difficulty .. ", " ..
      settings.saveSlots .. " save slots, music " .. settings.music.track
  else
    lines[#lines + 1] = "data: settings missing"
  end
  lines[#lines + 1] = "save: " .. SaveAndReadBack("slot=1")
  local ffiLoads = pcall(require, "ffi")
  local outside = io.open("/etc/passwd", "r")
  lines[#lines + 1] = "sandbox: ffi " .. (ffiLoads and "loads" or "unavailable") .. ", /etc/passwd " ..
    (outside and "opened" or "refused")
  if outside then outside:close() end
  return lines
end

return HostDemo
