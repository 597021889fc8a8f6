--- <<className The class name, also the table that holds it>> <<description What the class is for>>
-- @category <<category The group the LuaDoc viewer files it under>>
<<className>> = {}
local <<className>>_mt = Class(<<className>>, <<baseClass The class it derives from>>)

--- Creates a <<className>>.
-- @param table customMt the metatable of a derived class, or nil
-- @return <<className>> self the new <<className>>
function <<className>>.new(customMt)
    local self = setmetatable({}, customMt or <<className>>_mt)
    return self
end

--- Loads the <<className>>.
-- @param string path the file it is loaded from
-- @return boolean ok whether it loaded
function <<className>>:load(path)
    <<cursor>>
    return true
end

--- Frees what the <<className>> holds.
function <<className>>:delete()
end
