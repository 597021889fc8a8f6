-- The popups fixture: a script calling the engine API of binding.xml.
local util = require("util")

function run()
  local car = Vehicle.new("car")
  local n = f("wheel", 1.5)
  return util.twice(n)
end
