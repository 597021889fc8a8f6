#pragma once
// The data files of the LuaDoc viewer tests: an engine binding with the class Vehicle and its
// getPosition, the Lua built-ins and the shader exports, in the formats the program reads.

namespace TestSupport {

// Groups by category in byte order: Camera, Debug, Vehicles, getPositionOfCamera (no category:
// its name), log; Color holds constants only, so it stands after the groups.
inline constexpr const char* luadocBinding = R"(<?xml version="1.0" encoding="utf-8"?>
<scriptBinding>
  <function name="Vehicle:getPosition" category="Vehicles" desc="Where the vehicle is">
    <input><param name="index" type="integer" desc="Wheel index"/></input>
    <output>
      <param name="x" type="float" desc="East"/>
      <param name="y" type="float" desc="Up"/>
    </output>
  </function>
  <function name="Vehicle:setSpeed" category="Vehicles" desc="Sets the speed">
    <input><param name="speed" type="float" desc="Metres per second"/></input>
  </function>
  <function name="Vehicle.spawn" category="Vehicles" desc="Makes a vehicle">
    <output><param name="vehicle" type="Vehicle" desc="The new vehicle"/></output>
  </function>
  <function name="Camera:follow" category="Camera" desc="Follows what getPosition answers"/>
  <function name="Camera:zoom" category="Camera" desc="Zooms"/>
  <function name="getPositionOfCamera" desc="The camera's place"/>
  <function name="printAll" category="Debug" desc="Prints every value">
    <input><param name="..." type="any" desc="Values"/></input>
  </function>
  <function name="log" desc="Writes a line">
    <input>
      <param name="format" type="string" desc="Format"/>
      <param name="..." type="any" desc="Values"/>
    </input>
  </function>
  <enum name="Color">
    <value valueHint="0xff0000">RED</value>
    <value>GREEN</value>
  </enum>
</scriptBinding>
)";

inline constexpr const char* luadocBuiltins = R"(<?xml version="1.0" encoding="utf-8"?>
<scriptBinding>
  <function name="print" category="Basic" desc="Prints">
    <input><param name="..." type="any"/></input>
  </function>
  <function name="math.floor" category="Mathematics" desc="Rounds down">
    <input><param name="x" type="number" desc="Any number"/></input>
    <output><param name="r" type="number"/></output>
  </function>
</scriptBinding>
)";

inline constexpr const char* luadocShaderExports = R"(<?xml version="1.0" encoding="utf-8"?>
<shaderExport>
  <function name="blendLayers" type="float3" desc="Mixes two layers">
    <param name="base" type="float3" isInput="true" desc="Lower layer"/>
    <param name="result" type="float3" isInput="true" isOutput="true" desc="Blended"/>
    <param name="weight" type="float" isOutput="true" desc="Weight used"/>
    <param name="mask" type="float" desc="Unused"/>
  </function>
  <function name="onGetPosition" type="insertPoint" desc="Moves the vertices">
    <param name="position" type="float3" isInput="true" isOutput="true" desc="Object-space position"/>
  </function>
</shaderExport>
)";

}  // namespace TestSupport
