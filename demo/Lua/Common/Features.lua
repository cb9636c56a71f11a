-- One use of each native module the host opens: cjson, lpeg, bit and pb.
local cjson = require("cjson")
local lpeg = require("lpeg")
local bit = require("bit")
local pb = require("pb")

local Features = {}

-- "name=value;name=value" into a table, with an LPeg grammar.
local function ParsePairs(text)
  local name = lpeg.C((1 - lpeg.S("=;")) ^ 1)
  local pair = lpeg.Cg(name * "=" * name)
  local list = lpeg.Cf(lpeg.Ct("") * (pair * lpeg.P(";") ^ -1) ^ 0, rawset)
  return lpeg.match(list, text)
end

-- Runs each module once; returns a line per module.
function Features.Run(descriptor)
  local lines = {}
  local settings = cjson.decode('{"volume":7,"music":true,"name":"勇者"}')
  lines[#lines + 1] = "cjson: volume " .. settings.volume .. ", " .. cjson.encode({ok = true})
  local pairs_ = ParsePairs("hp=100;mp=50")
  lines[#lines + 1] = "lpeg: hp " .. pairs_.hp .. ", mp " .. pairs_.mp
  lines[#lines + 1] = "bit: flags " .. bit.tohex(bit.bor(bit.lshift(1, 4), 3), 4)
  if descriptor and #descriptor > 0 then
    pb.load(descriptor)
    local bytes = pb.encode("demo.RoleCard", {name = "勇者", level = 7, titles = {"新手"}})
    local card = pb.decode("demo.RoleCard", bytes)
    lines[#lines + 1] = "pb: " .. #bytes .. " bytes, " .. card.name .. " lv" .. card.level
  else
    lines[#lines + 1] = "pb: no descriptor"
  end
  return lines
end

return Features
