-- The reference of the start-up benchmark: the bare interpreter runs the demo's own Main.lua and the
-- modules it requires, read from the demo's script folder, with empty stand-ins for what the player
-- provides (its classes, the bundles' assets, the protocol-buffer module). cjson, lpeg and bit are the
-- interpreter's own native modules. Prints "Main returned" once Main came back.
--
--   luajit bench/startup_stubs.lua DEMO_LUA_FOLDER
local folder = assert(arg[1], "usage: luajit startup_stubs.lua DEMO_LUA_FOLDER")
package.path = folder .. "/?.lua;" .. package.path

local function nothing() end
-- A value type: a table of its arguments.
local function valueType(...) return { ... } end

Color, Color32, Vector2, Vector3 = valueType, valueType, valueType, valueType

-- What the bundles would hold for the assets Main reads.
local assets = {
  ["Assets/Demo/Texts/welcome.txt"] = { text = "welcome" },
  ["Assets/Demo/Proto/demo.pb.bytes"] = { text = "descriptor" },
  ["Assets/Demo/Data/settings.asset"] = {
    typeName = "DemoSettings",
    data = { difficulty = "normal", saveSlots = 3, music = { track = "town" } },
  },
  ["Assets/ArtAssets/HudAssets/Texture/Atlas/hud_icons.png"] = { texture = true },
}
local request = { __index = { Release = nothing } }
vorn = {
  Assets = {
    LoadAsset = function(path)
      return setmetatable({ error = assets[path] and "" or "missing", asset = assets[path] }, request)
    end,
  },
}
Texture2D = { FromAsset = function(asset) return asset end }
AltasUtils = {
  CreateSpriteFromTexture = function()
    return { rect = { width = 128, height = 64 }, pivot = { x = 0.5, y = 0.5 } }
  end,
}
package.preload.pb = function()
  return {
    load = nothing,
    encode = function() return "encoded" end,
    decode = function() return { name = "name", level = 7 } end,
  }
end

HudTitleAttribute = setmetatable({ Effect = { Shadow = 1, Outline = 2 } }, { __call = function() return {} end })
HUDAlignType = { align_center = 1 }

AppBehaviour = {
  BindUpdateAction = nothing,
  AddEscapeKeyDownListener = nothing,
  AddAppFocusListener = nothing,
  AddAppPauseListener = nothing,
  AddQuitAppListener = nothing,
  QuitApp = nothing,
}
Looper = { AddUpdate = nothing }
AppMgr = { OnGameInited = nothing }

local sdk = {
  Channel = 1, ChannelName = "official", AppId = 10001, GetAppVersion = 100, model = "phone",
  GetSystemVersion = function() return "13" end,
  Login = nothing,
}
SdkUtils = { getWrapper = function() return sdk end, SetSdkCallbackHandler = nothing }
DeviceVersionUtils = { GetAndoridVersionString = function() return "Android 13" end }
DeviceIdUtils = { GetDeviceId = function() return "device" end }
AnalyticsMgr = { Init = nothing, OnEnterGame = nothing }

dofile(folder .. "/Main.lua")
Main()
io.write("Main returned\n")
io.stdout:flush()
