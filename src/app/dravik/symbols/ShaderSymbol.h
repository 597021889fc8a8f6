#pragma once
// One node of a shader symbol tree: an exported or injected function with its parameters, a
// struct with its members, or a variable that a code injection provides.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ShaderSymbol {
public:
    static constexpr uint16_t SHADER_FUNCTION = 0x01;
    static constexpr uint16_t SHADER_INSERT_POINT = 0x02;
    static constexpr uint16_t SHADER_INPUT = 0x04;
    static constexpr uint16_t SHADER_OUTPUT = 0x08;
    static constexpr uint16_t SHADER_EXPORTED = 0x10;
    static constexpr uint16_t SHADER_VARIABLE = 0x40;

    ShaderSymbol() = default;
    ShaderSymbol(std::string_view name, std::string_view typeText, uint16_t kind = 0);
    ShaderSymbol(std::string_view name, std::string_view typeText, std::string_view description);
    ~ShaderSymbol();
    ShaderSymbol(const ShaderSymbol&) = delete;
    ShaderSymbol& operator=(const ShaderSymbol&) = delete;

    // Takes ownership.
    void addChild(ShaderSymbol* child);
    void clearChildren();
    // A mask of 0 finds nothing.
    [[nodiscard]] ShaderSymbol* findChild(std::string_view childName, uint16_t mask) const;
    // Deep copy of the texts, kind and children; target's own children are replaced.
    void copyTo(ShaderSymbol& target) const;

    std::string name;
    std::string lowerName;
    std::string typeText;
    std::string description;
    std::string returnDescription;
    uint16_t kind = 0;
    ShaderSymbol* parent = nullptr;
    std::vector<ShaderSymbol*> children;
};
