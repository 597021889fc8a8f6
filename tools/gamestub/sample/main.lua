-- A two-file sample game for gamestub (see README.md, developer section).
local util = require "util"

local player = { name = "hero", stats = { hp = 10, mp = 3 }, tags = { "brave", "tired" } }
local total = util.sum(player.stats.hp, player.stats.mp)
print("total", total)

local ticker = coroutine.create(function()
  local ticks = 0
  while true do
    ticks = ticks + 1
    coroutine.yield(ticks)
  end
end)

score = 0

-- Called once per frame when gamestub runs with -frames.
function update(frame)
  local _, ticks = coroutine.resume(ticker)
  score = score + ticks
  if frame % 60 == 0 then
    print("frame", frame, "score", score)
  end
end

printWarning("hp is low:", player.stats.hp)
print("done", total)
