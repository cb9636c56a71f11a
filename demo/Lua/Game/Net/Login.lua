-- Logs in to the game server through GameNetClient: action 1001 (account login), then action 1008
-- (the role). The account is the device's (the login action sends it); the scripts set the signing key
-- when the deployment gives one. Calls done(ok, roleName, why) once.
--
-- Over HTTP each Send gets its decoded result as a table. Over a socket every reply comes to OnGetMsg,
-- which hands it back to the client for decoding and reads the role from the package's reader.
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

  local function OnLogin(result)
    if result == nil or result.SessionID == nil or result.SessionID == "" then
      Finish(false, nil, "action 1001 gave no session")
      return
    end
    print("net: session " .. result.SessionID)
    client:Send(1008, OnRole, nil, false)
  end

  if client.IsSocket then
    client.OnGetMsg = function(package)
      if package.ErrorCode ~= 0 then
        Finish(false, nil, "action " .. package.ActionId .. ": " .. tostring(package.ErrorMsg))
      elseif package.ActionId == 1001 then
        client:OnPushCallback(package)
        print("net: logged in")
        client:Send(1008, nil, nil, false)
      elseif package.ActionId == 1008 then
        -- The role record: id, then the name.
        local ok, name = pcall(function()
          local reader = package.Reader
          reader:GetInt()
          return reader:ReadString()
        end)
        if ok then
          OnRole({RoleName = name})
        else
          Finish(false, nil, "the role record cannot be read: " .. tostring(name))
        end
      end
    end
    client:Send(1001, nil, nil, false)
  else
    client:Send(1001, OnLogin, nil, false)
  end
end

return Login
