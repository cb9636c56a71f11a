-- The demo game: boots like a real game of this framework. Main binds an update action, handles the
-- back key, listens to the application's focus, pause and quit, reads a text asset and a protocol
-- descriptor from the bundles, logs in to the game server (action 1001, then 1008 for the role),
-- reports the game ready and quits after a few seconds of play.
local Strings = require("UI.Common.Strings")
local Text = require("Common.Text")
local Config = require("Common.Config")
local Features = require("Common.Features")
local Login = require("Game.Net.Login")
local HostDemo = require("Game.HostDemo")
local TitleStyles = require("Game.Hud.TitleStyles")
local SceneDemo = require("Game.Scene.SceneDemo")
local ListScreen = require("UI.ListScreen")
local AtlasIcons = require("Game.Atlas.AtlasIcons")
local SdkLogin = require("Game.Sdk.SdkLogin")
local SaveAdDemo = require("Game.SaveAdDemo")
local WidgetsDemo = require("UI.Widgets.WidgetsDemo")
local SceneDemo = require("Game.Scene.SceneDemo")
local HudDemo = require("Game.Hud.HudDemo")

local Game = {
  frames = 0,
  playTime = 0,
  loginDone = false,
  loginStarted = 0,
  quitting = false,
}

local function ReadAsset(path)
  local request = vorn.Assets.LoadAsset(path, nil)
  if request == nil or request.error ~= "" then
    print("asset " .. path .. " missing: " .. (request and request.error or "no request"))
    return nil
  end
  local asset = request.asset
  local text = asset and asset.text
  request:Release()
  return text
end

local function Quit(why)
  if Game.quitting then return end
  Game.quitting = true
  print(why)
  AppBehaviour.QuitApp()
end

-- Bound as an update action of the application object: runs every frame.
local function OnFrame()
  Game.frames = Game.frames + 1
end

-- The scripts' per-frame tick: play time counts from the login's end.
local function OnUpdate(deltaTime)
  if Game.loginDone then
    Game.playTime = Game.playTime + deltaTime
    if Game.playTime >= Config.PlaySeconds and not SaveAdDemo.Busy() then
      Quit(Text.Format("{0} ({1} frames)", Strings.Leaving, Game.frames))
    end
  elseif os.time() - Game.loginStarted > Config.LoginTimeout then
    print(Text.Format(Strings.LoginFailed, "timeout"))
    Game.loginDone = true
  end
end

local function OnLoggedIn(ok, roleName, why)
  if ok then
    print(Text.Format(Strings.LoggedIn, roleName))
  else
    print(Text.Format(Strings.LoginFailed, why))
  end
  Game.loginDone = true
  AppMgr.OnGameInited()
  SaveAdDemo.Run(roleName)
  SceneDemo.Start()
  HudDemo.Start(TitleStyles.Make())
  -- The screens cover the world: they open once the head titles have been seen (and captured).
  -- The widgets panel opens over the list once the list's drags are over, so it never takes them.
  Routine.Start(function()
    Routine.WaitSeconds(Config.ScreensAfterSeconds)
    ListScreen.Show(WidgetsDemo.Show)
  end)
end

function Main()
  print(Strings.Welcome)
  local welcome = ReadAsset("Assets/Demo/Texts/welcome.txt") or ""
  print((string.gsub(welcome, "%s+$", "")))
  for _, line in ipairs(Features.Run(ReadAsset("Assets/Demo/Proto/demo.pb.bytes"))) do
    print(line)
  end
  for _, line in ipairs(HostDemo.Run()) do print(line) end
  print(TitleStyles.Describe(TitleStyles.Make()))

  print(select(2, AtlasIcons.Make()))

  AppBehaviour.BindUpdateAction(OnFrame)
  Looper.AddUpdate(OnUpdate)
  AppBehaviour.AddEscapeKeyDownListener(function() Quit(Strings.BackKey) end)
  AppBehaviour.AddAppFocusListener(function(focus) print("focus: " .. tostring(focus)) end)
  AppBehaviour.AddAppPauseListener(function(paused) print("pause: " .. tostring(paused)) end)
  AppBehaviour.AddQuitAppListener(function() print("quit listener: saving nothing, bye") end)

  Game.loginStarted = os.time()
  SdkLogin.Start(function(ok, why)
    if not ok then return OnLoggedIn(false, nil, why) end
    print(Text.Format(Strings.LoggingIn, Config.Server))
    Login.Start(Config, OnLoggedIn)
  end)
end
