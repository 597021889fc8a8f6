local function f(a, b)
  return a + b
end
return f
