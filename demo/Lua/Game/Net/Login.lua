-- Logs in to the game server through GameNetClient: action 1001 (account login), then action 1008
-- (the role). Calls done(ok, roleName, why) once.
local Login = {}

-- Results arrive as tables of the decoded fields, or nil.
local function Field(result, name)
  if result == nil then return nil end
  return result[name]
end

function Login.Start(config, done)
  local finished = false
  local function Finish(ok, roleName, why)
    if finished then return end
    finished = true
    done(ok, roleName, why)
  end

  local client = GameNetClient.Instance or GameNetClient.Create()
  client.OnConnected = function() print("net: connected to " .. config.Server) end
  client.OnDisconnected = function(why) print("net: disconnected " .. tostring(why)) end
  client.NetErrorCallback = function(kind, actionId, message)
    Finish(false, nil, "action " .. tostring(actionId) .. ": " .. tostring(message))
  end
  client:SetUrl(config.Server)
  client.Writer:SetMd5Key(config.SignKey)

  local setting = GameSetting.Instance
  setting.Pid = config.Account
  setting.Password = config.Password

  client:Send(1001, function(result)
    local session = Field(result, "SessionID")
    if session == nil or session == "" then
      Finish(false, nil, "action 1001 gave no session")
      return
    end
    print("net: session " .. session)
    client:Send(1008, function(role)
      local name = Field(role, "RoleName")
      if name == nil then
        Finish(false, nil, "action 1008 gave no role")
      else
        Finish(true, name)
      end
    end, nil, false)
  end, nil, false)
end

return Login
