#pragma once

#include "whiteboard/Brush/Brush.h"

#include <memory>
#include <string>

class Chartlet;

namespace platform::gpu {
class Buffer;
} // namespace platform::gpu

// The brush that stamps pictures (chartlets): a textured quad of four
// corners drawn as a triangle strip, composited as premultiplied colour over
// what is there.
class Printer : public Brush {
public:
    using Brush::Brush;

    std::shared_ptr<const platform::gpu::ShaderFunction> vertexShader(const platform::gpu::Library& library) override;
    std::shared_ptr<const platform::gpu::ShaderFunction> fragmentShader(const platform::gpu::Library& library) override;
    void configureBlending(platform::gpu::RenderPipelineColorAttachment& attachment) override;

    // Draws a picture's quad (four corners, drawable pixels) with the
    // canvas's texture `textureID` onto `target` (the canvas's screen when
    // none), in the target's open batch; the caller commits. A missing quad,
    // canvas or texture draws nothing, but the pass is still opened and ended.
    void drawChartlet(const std::shared_ptr<platform::gpu::Buffer>& quad, const std::string& textureID,
        std::shared_ptr<RenderTarget> target);
    // The same for a chartlet: its quad (made on first use) and its texture.
    void drawChartlet(Chartlet& chartlet, std::shared_ptr<RenderTarget> target = nullptr);
};
