#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/gpu/GpuTypes.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::gpu {
class Buffer;
class CommandQueue;
class Device;
class DrawableSurface;
class RenderPipelineState;
} // namespace platform::gpu

class KPTexture;
class RenderTarget;

// The drawing side of the whiteboard's view: the screen render target that
// everything is drawn into, the surface the view shows, and the copy pass
// that puts the target onto the surface once per frame when the target has
// been committed since the last frame. The view feeds it its drawable size
// (its bounds times the backing scale) and calls drawRect once per frame.
class MetalViewRenderer {
public:
    explicit MetalViewRenderer(platform::gpu::PixelFormat colorPixelFormat = platform::gpu::PixelFormat::BGRA8Unorm);

    // While set, frames only write a log line and draw nothing.
    std::optional<bool> throughStatus() const { return m_throughStatus; }
    void setThroughStatus(std::optional<bool> status) { m_throughStatus = status; }
    const std::shared_ptr<RenderTarget>& screenTarget() const { return m_screenTarget; }
    void setScreenTarget(std::shared_ptr<RenderTarget> target) { m_screenTarget = std::move(target); }
    const std::shared_ptr<platform::gpu::Device>& device() const { return m_device; }
    platform::gpu::PixelFormat colorPixelFormat() const { return m_colorPixelFormat; }
    const std::shared_ptr<platform::gpu::DrawableSurface>& surface() const { return m_surface; }
    platform::Size drawableSize() const;
    const std::shared_ptr<platform::gpu::RenderPipelineState>& pipelineState() const { return m_pipelineState; }
    const std::shared_ptr<platform::gpu::CommandQueue>& commandQueue() const { return m_commandQueue; }
    const std::shared_ptr<platform::gpu::Buffer>& render_target_vertex() const { return m_quadVertices; }
    const std::shared_ptr<platform::gpu::Buffer>& render_target_uniform() const { return m_quadMatrix; }

    // The base set-up of the view: the system device, a transparent surface,
    // a screen target of the drawable size, the queue, the quad and the copy
    // pipeline. A copy pipeline the device refuses is reported in the log;
    // the view then shows nothing, but the lesson goes on.
    void setUp();
    // The full-drawable quad and its matrix, for the drawable size of now.
    void buildQuadBuffers();
    // Raises GpuError when the device refuses the copy pipeline.
    void buildCopyPipeline();
    // The view's drawable size changed (layout): the surface and the screen
    // target's matrix follow; the target's texture keeps its size until it
    // is cleared. A quad built while the size was still empty is rebuilt,
    // so a view laid out after its set-up does not stay blank.
    void setDrawableSize(platform::Size pixels);
    // One display frame. Answers whether something was copied to the surface.
    bool drawRect();
    // The screen target's content becomes blank.
    void clearContents();

    // A texture under `id` (a new unique id when none) from PNG image data.
    // Raises GpuError when there is no device or the image cannot be decoded.
    std::shared_ptr<KPTexture> makeTexture(std::span<const std::uint8_t> data, std::optional<std::string> id);
    // The whole of an image file, refused (GpuError) when it is not a regular
    // file or larger than the texture loader takes.
    static std::vector<std::uint8_t> readImageFile(const std::filesystem::path& file);

private:
    platform::gpu::PixelFormat m_colorPixelFormat;
    std::optional<bool> m_throughStatus;
    std::shared_ptr<platform::gpu::Device> m_device;
    std::shared_ptr<platform::gpu::DrawableSurface> m_surface;
    std::shared_ptr<RenderTarget> m_screenTarget;
    std::shared_ptr<platform::gpu::CommandQueue> m_commandQueue;
    std::shared_ptr<platform::gpu::RenderPipelineState> m_pipelineState;
    std::shared_ptr<platform::gpu::Buffer> m_quadVertices;
    std::shared_ptr<platform::gpu::Buffer> m_quadMatrix;
    bool m_quadIsForEmptySize { true };
    // The surface's presentation count after the target's texture was last
    // shown as it is.
    std::uint64_t m_lastTextureShown { 0 };
};
