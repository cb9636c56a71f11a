-- "{0}", "{1}" ... placeholders filled from the arguments.
local Text = {}

function Text.Format(pattern, ...)
  local args = {...}
  return (string.gsub(pattern, "{(%d+)}", function(i)
    local v = args[tonumber(i) + 1]
    if v == nil then return "{" .. i .. "}" end
    return tostring(v)
  end))
end

return Text
