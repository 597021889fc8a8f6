local x: {[string]: number}? = nil
type T<U...> = (U...) -> ...string
print(`a{b}c`)
for i = 1, 2 do if i then continue end end
x //= 2
