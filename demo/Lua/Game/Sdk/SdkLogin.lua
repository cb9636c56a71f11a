-- The app's SDK account login, before the game-server login: installs the scripts' handler table on
-- the SDK callback receiver, reads the channel and device data, logs in through the SDK wrapper and
-- reports the session to analytics. Calls done(ok, why) once, when the SDK answers.
--
-- The SDK's login text carries a token: only the user id is ever printed.
local SdkLogin = {}

-- The user id of a login text "userid:<id>,token:<token>", or nil.
function SdkLogin.UserId(loginInfo)
  return string.match(loginInfo or "", "^[Uu][Ss][Ee][Rr][Ii][Dd]:([%w_]+),[Tt][Oo][Kk][Ee][Nn]:[%w_]+$")
end

-- Handlers by the SDK's message name; each gets the message text.
SdkLogin.handlers = {}

function SdkLogin.OnSdkMessage(method, msg)
  local handler = SdkLogin.handlers[method]
  if handler then
    handler(msg)
  else
    print("sdk: unhandled " .. tostring(method))
  end
end

function SdkLogin.Start(done)
  local finished = false
  local function Finish(ok, why)
    if finished then return end
    finished = true
    done(ok, why)
  end

  local sdk = SdkUtils.getWrapper()
  print("sdk: channel " .. sdk.Channel .. " (" .. sdk.ChannelName .. "), app " .. sdk.AppId .. " version " ..
        sdk.GetAppVersion)
  print("sdk: device " .. sdk.model .. ", system " .. sdk:GetSystemVersion() .. ", " ..
        DeviceVersionUtils.GetAndoridVersionString())
  -- The device id is logged masked by the helper itself; the scripts only keep it.
  SdkLogin.deviceId = DeviceIdUtils.GetDeviceId()

  AnalyticsMgr.Init(tostring(sdk.AppId), tostring(sdk.Channel))
  AnalyticsMgr.OnEnterGame()

  SdkLogin.handlers.OnSDKLoginSuccess = function(msg)
    local userId = SdkLogin.UserId(msg)
    if userId == nil then
      print("sdk: login answer unreadable")
      Finish(false, "sdk login answer unreadable")
      return
    end
    print("sdk: login ok, user " .. userId)
    AnalyticsMgr.OnLogin(userId)
    local params = AnalyticsMgr.GetEventParamMap()
    params.channel = sdk.ChannelName
    params.user = userId
    AnalyticsMgr.OnEvent("sdk_login", params)
    print("analytics: event sdk_login sent")
    Finish(true)
  end
  SdkLogin.handlers.OnSDKLoginFailed = function(msg)
    print("sdk: login failed: " .. msg)
    Finish(false, "sdk login failed")
  end
  SdkLogin.handlers.OnSDKLoginCancel = function(msg)
    print("sdk: login cancelled")
    Finish(false, "sdk login cancelled")
  end
  SdkLogin.handlers.OnPaySuccess = function(msg) print("sdk: pay ok " .. msg) end
  SdkLogin.handlers.OnPayFailed = function(msg) print("sdk: pay failed " .. msg) end
  SdkLogin.handlers.OnPayCancel = function(msg) print("sdk: pay cancelled " .. msg) end
  SdkUtils.SetSdkCallbackHandler(SdkLogin.OnSdkMessage)

  print("sdk: logging in")
  sdk:Login()
end

return SdkLogin
