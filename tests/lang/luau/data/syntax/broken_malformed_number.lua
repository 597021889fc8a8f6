local x = 0x10..y
local z = 3..2
