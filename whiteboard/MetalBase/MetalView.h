#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/gpu/GpuTypes.h"
#include "platform/ui/View.h"
#include "whiteboard/MetalBase/MetalViewRenderer.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace platform {
class Image;
} // namespace platform

namespace platform::gpu {
struct PixelBounds;
class Device;
class DrawableSurface;
} // namespace platform::gpu

class KPTexture;
class RenderTarget;

// The base view of the whiteboard canvas: it owns the screen render target,
// keeps the target's size in step with the view (bounds times the screen's
// backing scale), and once per display frame copies the target onto the
// view's surface when the target was committed since the last frame. The
// view is transparent where nothing was drawn.
//
// Made with platform::create<>(), whose second step runs setUpEngine, so a
// subclass's set-up runs too.
//
// When the window is painted, the view draws the last presented frame (not
// the target being drawn into), so the window shows what a display would.
class MetalView : public platform::View {
public:
    static constexpr double kFramesPerSecond = 60;

    // The device is the process's drawing device whatever is passed here.
    explicit MetalView(platform::Rect frame = {}, std::shared_ptr<platform::gpu::Device> device = nullptr);
    ~MetalView() override;
    void initialize() override;
    std::string className() const override { return "MetalView"; }

    // While set, frames only write a log line and draw nothing.
    std::optional<bool> throughStatus() const { return m_renderer.throughStatus(); }
    void setThroughStatus(std::optional<bool> status) { m_renderer.setThroughStatus(status); }
    const std::shared_ptr<RenderTarget>& screenTarget() const { return m_renderer.screenTarget(); }
    void setScreenTarget(std::shared_ptr<RenderTarget> target) { m_renderer.setScreenTarget(std::move(target)); }
    const std::shared_ptr<platform::gpu::Device>& device() const { return m_renderer.device(); }
    platform::gpu::PixelFormat colorPixelFormat() const { return m_renderer.colorPixelFormat(); }
    platform::Size drawableSize() const { return m_renderer.drawableSize(); }
    // What the view shows: the surface the copy pass presents to.
    const std::shared_ptr<platform::gpu::DrawableSurface>& surface() const { return m_renderer.surface(); }
    const MetalViewRenderer& renderer() const { return m_renderer; }

    // Raise GpuError when the data is no image or the file cannot be read.
    virtual std::shared_ptr<KPTexture> textureFromData(
        std::span<const std::uint8_t> data, std::optional<std::string> id = std::nullopt);
    std::shared_ptr<KPTexture> textureFromFile(const std::filesystem::path& file, std::optional<std::string> id = std::nullopt);
    // Blanks the screen target; with `display` the view repaints at once.
    virtual void clearCanvas(bool display = true);
    // What the view's frames are drawn into before they reach the window:
    // its screen target. Without one (the view was never set up) the failure
    // is logged and there is none, rather than the program stopping.
    virtual std::shared_ptr<RenderTarget> backingMetalLayer() const;
    virtual void setUpEngine();
    void buildCopyPipeline() { m_renderer.buildCopyPipeline(); }
    void buildQuadBuffers() { m_renderer.buildQuadBuffers(); }
    // One display frame; the view's frame timer calls it.
    void drawRect(const platform::Rect& dirtyRect);

    // The last presented frame as an image, made again only after the next
    // presentation; none before the first.
    std::shared_ptr<platform::Image> presentedImage() const;
    void draw(platform::Painter& painter, const platform::Rect& dirtyRect) override;

    void layout() override;
    void viewDidMoveToWindow() override;

protected:
    void frameDidChange(const platform::Rect& oldFrame) override;

private:
    platform::Size currentDrawableSize() const;
    platform::Rect pointsOf(const platform::gpu::PixelBounds& pixels) const;
    void followDrawableSize();

    MetalViewRenderer m_renderer;
    std::shared_ptr<platform::Timer> m_frameTimer;
    mutable std::shared_ptr<platform::Image> m_presentedImage;
    mutable std::uint64_t m_presentedImageFrame { 0 };
};
