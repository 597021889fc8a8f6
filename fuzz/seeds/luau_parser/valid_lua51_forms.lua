--[==[ long
comment ]==]
local s = [=[ a [[ b ]] ]=]
local t = { [1] = "\065\x41\q", f = function(...) return select("#", ...) end; }
print(s, t, #t, not nil == false, 2^-3^2, "a".."b"..1 .. 2)
for i = 10, 1, -1 do end for k, v in next, t do end
repeat local r = 1 until r
do return end
