#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Json.h"
#include "whiteboard/Brush/CanvasElement.h"
#include "whiteboard/MetalBase/ShaderTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform::gpu {
class Buffer;
} // namespace platform::gpu

class Canvas;

// A picture on the whiteboard: one of its canvas's registered textures shown
// as a rectangle centred at a point, optionally turned, and drawn by the
// canvas's printer. Centre and size are in content points; they reach
// drawable pixels through the screen's backing scale factor, as strokes do.
//
// The corners are built into a GPU buffer at the first draw and kept, so
// moving, resizing or turning a chartlet afterwards does not change what
// is drawn.
class Chartlet : public CanvasElement {
public:
    // A picture placed in view coordinates: `center` and `size` in the
    // canvas's view points become content points through the canvas's
    // scroll offset and scale; `angle` in radians.
    Chartlet(platform::Point center, platform::Size size, std::string textureID, double angle,
        const std::shared_ptr<Canvas>& canvas);
    // Raises DecodingError unless "index" (integer), "center" and "size"
    // (lists of integers in tenths) and "texture" (text) are there. A bad or
    // missing "angle" only leaves the angle out. The chartlet has no canvas
    // and draws nothing until it is given one.
    static std::shared_ptr<Chartlet> decoded(const platform::Json& record);
    // "index", "center" and "size" in tenths, "texture", and "angle" only
    // when there is one. Raises std::domain_error for a centre or size that
    // cannot be saved in tenths.
    platform::Json encoded() const;

    std::int64_t index() const override { return m_index; }
    void setIndex(std::int64_t index) override { m_index = index; }
    platform::Point center() const { return m_center; }
    void setCenter(platform::Point center) { m_center = center; }
    platform::Size size() const { return m_size; }
    void setSize(platform::Size size) { m_size = size; }
    const std::string& textureID() const { return m_textureID; }
    void setTextureID(std::string id) { m_textureID = std::move(id); }
    // No angle draws as 0.
    std::optional<double> angle() const { return m_angle; }
    void setAngle(std::optional<double> angle) { m_angle = angle; }
    std::shared_ptr<Canvas> canvas() const { return m_canvas.lock(); }
    void setCanvas(const std::shared_ptr<Canvas>& canvas) { m_canvas = canvas; }

    // Draws through the canvas's printer on `target` (the canvas's screen
    // when none); nothing without a canvas.
    void renderOn(const std::shared_ptr<RenderTarget>& target) override;

    // The four corners, built on the first read and kept from then on (also
    // when none could be made, without a drawing device).
    std::shared_ptr<platform::gpu::Buffer> vertex_buffer();
    // Replaces the kept corners; none makes the chartlet draw nothing.
    void setVertex_buffer(std::shared_ptr<platform::gpu::Buffer> buffer);
    // The corners in drawable pixels for a backing scale factor: top-left,
    // top-right, bottom-left, bottom-right before turning, for a triangle
    // strip with the texture upright.
    std::array<shader::Vertex, 4> buildChartletQuad(double backingScale) const;

private:
    Chartlet() = default;

    std::int64_t m_index { 0 };
    platform::Point m_center;
    platform::Size m_size;
    std::string m_textureID;
    std::optional<double> m_angle;
    std::weak_ptr<Canvas> m_canvas;
    bool m_vertexBufferBuilt { false };
    std::shared_ptr<platform::gpu::Buffer> m_vertexBuffer;
};
