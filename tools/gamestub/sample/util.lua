local M = {}

function M.sum(a, b)
  local s = a + b
  return s
end

return M
