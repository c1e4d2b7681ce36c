#pragma once

#include "platform/gpu/ShaderFunction.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::gpu {

// The shader functions this device can run, written in C++. A library
// (Library) offers those of them that its manifest names.
//
// Inputs, by buffer slot:
// - "vertex_point_func": 0 the points (48 bytes each: position float4,
//   colour float4, angle float, size float), 1 the 4x4 position matrix
//   (16 floats, column-major), 2 the scroll transform (offset float2, scale
//   float). The position is moved by (p - offset) * scale, then multiplied by
//   the matrix; size, colour and angle pass on.
// - "vertex_render_target": 0 the quad corners (32 bytes each: position
//   float4, texture coordinate float2), 1 the matrix.
// - "vertex_printer_func": as "vertex_render_target", with the scroll
//   transform in slot 2 applied as for points.
// - "fragment_point_func_without_texture": the point's colour on the disc of
//   the sprite, nothing elsewhere.
// - "fragment_point_func": the point's colour with its alpha multiplied by
//   the alpha of texture 0, sampled bilinearly (transparent outside the
//   texture) at the sprite coordinate turned by the point's angle about the
//   sprite's middle.
// - "fragment_render_target": the texel of texture 0 nearest to the
//   texture coordinate, unchanged (a plain copy, alpha included).
std::shared_ptr<const ShaderFunction> builtInShaderFunction(const std::string& name);
const std::vector<std::string>& builtInShaderFunctionNames();

} // namespace platform::gpu
