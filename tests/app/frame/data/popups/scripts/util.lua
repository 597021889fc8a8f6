-- Helpers of the popups fixture.
local util = {}

function util.twice(value)
  return value * 2
end

return util
