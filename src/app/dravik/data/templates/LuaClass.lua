--- <<className The class name, also the table that holds it>> <<description What the class is for>>
-- @category <<category The group the LuaDoc viewer files it under>>
local <<className>> = Class(<<className>>, <<baseClass The class it derives from>>)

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
