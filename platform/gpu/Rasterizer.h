#pragma once

namespace platform::gpu {

struct RenderPass;

// Runs recorded render passes on the processor.
//
// Coordinates: a clip position (x, y, w) lands at pixel ((x/w + 1) / 2 * width,
// (1 - y/w) / 2 * height) of the target, origin at the top-left; pixel (i, j)
// is sampled at its centre (i + 0.5, j + 0.5).
// Points: a square sprite of the point's size centred on its position covers
// the pixel centres inside it (left and top edges included, right and bottom
// excluded); the sprite coordinate runs 0...1 across it from the top-left.
// Triangle strips: vertices are snapped to 1/256 pixel and each triangle
// covers the pixel centres inside it, with the top-left rule deciding centres
// on an edge, so triangles sharing an edge never both cover or both miss a
// pixel. Fragments are blended in float and stored by the device's rounding
// rule (BlendState.h) in the order the primitives were drawn.
//
// Three shortcuts give the same bytes as shading pixel by pixel: dabs of the
// untextured dot whose blended colour does not depend on what lies beneath
// (opaque dabs) fill the union of their spans row by row; other dabs of that
// dot blend their spans through per-colour tables of each byte's result; and
// a quad that copies a texture one texel per pixel copies rows.
class Rasterizer {
public:
    static void executePass(const RenderPass& pass);

    // On by default; tests turn the shortcuts off to compare against shading
    // pixel by pixel. A process reset turns them back on.
    static void setFastPathsEnabled(bool enabled);
    static bool fastPathsEnabled();
    // On by default; off, the shortcuts keep to the vector width every
    // processor of the kind has, so tests cover that path on any machine.
    static void setWidestVectorsEnabled(bool enabled);
};

} // namespace platform::gpu
