#pragma once

#include "platform/gpu/GpuTypes.h"

#include <memory>
#include <string>

namespace platform::gpu {
class Device;
} // namespace platform::gpu

class Brush;
class KPTexture;
class RenderTarget;

// What the engine's brushes and listeners need of the canvas they belong to.
// The whiteboard's drawing view implements it; brushes hold it weakly.
class EngineCanvas {
public:
    virtual ~EngineCanvas() = default;

    virtual std::shared_ptr<platform::gpu::Device> device() const = 0;
    virtual platform::gpu::PixelFormat colorPixelFormat() const = 0;
    virtual std::shared_ptr<RenderTarget> screenTarget() const = 0;
    virtual void setCurrentBrush(std::shared_ptr<Brush> brush) = 0;
    virtual std::shared_ptr<KPTexture> textureWithID(const std::string& id) const = 0;
};
