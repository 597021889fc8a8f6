--- Vehicle Base class of every vehicle.
-- @category Vehicles
-- @xmlConfig speed Top speed
--   in km/h
local Vehicle = Class(Vehicle, Entity)

--- Adds two numbers
-- @param number a first value
-- @param number b
-- @return number the sum
function M.add(a, b)
    return a + b
end

---Loads the vehicle.
--
--Reads its file.
-- @PARAM string path where the file lies
-- continued here
--   more detail
   -- dropped: indented before its dashes
-- @return boolean ok
-- @includeCode
function Vehicle:load(path)
    if path == nil then return false end -- "end" in a comment
    local s = "end"
    return true
end

---- four dashes: no block
function plain() end

--[[
--- inside a block comment
function hidden() end
]]
--- Returns self
-- @intern
-- @public
-- @note Kept for old scripts
Vehicle.getSelf = function(self) return self end
