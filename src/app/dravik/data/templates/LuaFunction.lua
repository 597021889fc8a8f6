--- <<description What the function does>>
<<beginLoop parameters>>
-- @param any <<parameter A parameter's name>>
<<endLoop>>
-- @return any <<result The name of what it returns>>
function <<table The table it belongs to>><<separator>><<functionName>>(<<paramPrint parameters>>)
    <<cursor>>
end
