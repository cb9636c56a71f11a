-- Logs in to the game server through GameNetClient: action 1001 (account login), then action 1008
-- (the role). The account is the device's (the login action sends it); the scripts set the signing key
-- when the deployment gives one. Calls done(ok, roleName, why) once.
--
-- Over a socket every reply comes to OnGetMsg, which reads it through the package's reader; over HTTP
-- each Send gets its decoded result as a table.
local Login = {}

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
  if config.SignKey ~= "" then client.Writer:SetMd5Key(config.SignKey) end

  local function OnRole(role)
    if role == nil or role.RoleName == nil then
      Finish(false, nil, "action 1008 gave no role")
    else
      Finish(true, role.RoleName)
    end
  end

  -- The session of the login goes into every later request.
  local function OnLogin(session, userId)
    if session == nil or session == "" then
      Finish(false, nil, "action 1001 gave no session")
      return false
    end
    print("net: session " .. session .. ", user " .. tostring(userId))
    client.Writer:SetSessionID(session)
    client.Writer:SetUserID(tonumber(userId) or 0)
    return true
  end

  if client.IsSocket then
    client.OnGetMsg = function(package)
      if package.ErrorCode ~= 0 then
        Finish(false, nil, "action " .. package.ActionId .. ": " .. tostring(package.ErrorMsg))
        return
      end
      local reader = package.Reader
      if package.ActionId == 1001 then
        -- The login record: session, user id, then flags.
        if OnLogin(reader:ReadString(), reader:ReadString()) then client:Send(1008, nil, nil, false) end
      elseif package.ActionId == 1008 then
        -- The role record: id, then the name.
        reader:GetInt()
        OnRole({RoleName = reader:ReadString()})
      end
    end
    client:Send(1001, nil, nil, false)
  else
    client:Send(1001, function(result)
      if result ~= nil and OnLogin(result.SessionID, result.UserID) then client:Send(1008, OnRole, nil, false) end
      if result == nil then Finish(false, nil, "action 1001 failed") end
    end, nil, false)
  end
end

return Login
