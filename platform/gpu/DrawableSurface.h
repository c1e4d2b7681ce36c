#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/gpu/GpuTypes.h"
#include "platform/gpu/Texture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform::gpu {

class Device;
class Drawable;

// What a drawing view shows: a chain of same-sized textures, one of them on
// screen (presentedTexture) while the next frame is drawn into another
// (currentDrawable). The window system reads presentedTexture when it paints
// the view; onPresent tells it when to repaint.
class DrawableSurface : public std::enable_shared_from_this<DrawableSurface> {
public:
    static std::shared_ptr<DrawableSurface> create(std::shared_ptr<Device> device, PixelFormat format);

    const std::shared_ptr<Device>& device() const { return m_device; }
    void setDevice(std::shared_ptr<Device> device);
    PixelFormat pixelFormat() const { return m_format; }
    // In pixels; the surface makes textures of the whole-number part.
    Size drawableSize() const { return m_drawableSize; }
    void setDrawableSize(Size size);
    ClearColor clearColor() const { return m_clearColor; }
    void setClearColor(ClearColor color) { m_clearColor = color; }
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }

    // The drawable of the frame being drawn, the same one until it is
    // presented; none without a device or with an empty drawable size.
    std::shared_ptr<Drawable> currentDrawable();
    // What the surface shows; none before the first presentation.
    std::shared_ptr<const Texture> presentedTexture() const { return m_presented; }
    // Shows a texture drawn elsewhere as it is, without copying it: the
    // surface holds it until the next presentation, and whoever drew it
    // must not draw into it while it is held. `changed` is what differs
    // from the texture shown before.
    void showTexture(std::shared_ptr<const Texture> texture, const PixelBounds& changed);
    // What the last presentation changed, in pixels: all of it for a drawable.
    const PixelBounds& lastChange() const { return m_lastChange; }
    std::uint64_t presentationCount() const { return m_presentationCount; }
    void setPresentHandler(std::function<void()> handler) { m_onPresent = std::move(handler); }

private:
    friend class Drawable;
    DrawableSurface(std::shared_ptr<Device> device, PixelFormat format);
    void show(const Drawable& drawable);
    std::shared_ptr<Texture> spareTexture(std::size_t width, std::size_t height);

    std::shared_ptr<Device> m_device;
    PixelFormat m_format { PixelFormat::BGRA8Unorm };
    Size m_drawableSize;
    ClearColor m_clearColor { 0, 0, 0, 1 };
    bool m_opaque { true };
    std::shared_ptr<Drawable> m_current;
    std::shared_ptr<const Texture> m_presented;
    std::vector<std::shared_ptr<Texture>> m_spares;
    std::uint64_t m_presentationCount { 0 };
    PixelBounds m_lastChange;
    std::function<void()> m_onPresent;
};

} // namespace platform::gpu
