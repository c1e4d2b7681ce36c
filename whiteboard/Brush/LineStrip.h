#pragma once

#include "platform/foundation/Json.h"
#include "whiteboard/Brush/CanvasElement.h"
#include "whiteboard/Brush/KPLine.h"
#include "whiteboard/Brush/Rotation.h"
#include "whiteboard/MetalBase/KPColor.h"
#include "whiteboard/MetalBase/ShaderTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::gpu {
class Buffer;
} // namespace platform::gpu

class Brush;

// One stroke: its segments, the brush that draws it (held weakly; the canvas
// owns its brushes), the colour of segments without their own, and the GPU
// buffer of the points stamped along the segments, built on demand.
class LineStrip : public CanvasElement {
public:
    // Segments whose points would be beyond these counts are left out of the
    // buffer rather than allocated (a damaged document, a zero step).
    static constexpr std::size_t kMaxPointsPerLine = 1 << 16;
    static constexpr std::size_t kMaxPointsPerStrip = 1 << 21;

    LineStrip(std::vector<KPLine> lines, const std::shared_ptr<Brush>& brush);
    // Raises DecodingError unless "index", "brush" (text), "lines" and "color"
    // are there. The decoded strip has no brush and draws nothing until given one.
    static std::shared_ptr<LineStrip> decoded(const platform::Json& record);
    platform::Json encoded() const;

    std::int64_t index() const override { return m_index; }
    void setIndex(std::int64_t index) override { m_index = index; }
    const std::optional<std::string>& brushName() const { return m_brushName; }
    void setBrushName(std::optional<std::string> name) { m_brushName = std::move(name); }
    const KPColor& color() const { return m_color; }
    void setColor(const KPColor& color) { m_color = color; }
    const std::vector<KPLine>& lines() const { return m_lines; }
    void setLines(std::vector<KPLine> lines) { m_lines = std::move(lines); }
    std::shared_ptr<Brush> brush() const { return m_brush.lock(); }
    // Also renames the strip after the brush (none for no brush).
    void setBrush(const std::shared_ptr<Brush>& brush);

    // Adds segments; the point buffer is rebuilt when next asked for.
    void appendLines(const std::vector<KPLine>& lines);
    // Asks the brush, while there is one, to draw the strip.
    void renderOn(const std::shared_ptr<RenderTarget>& target) override;
    // The points of all segments, built with `rotation` when there is no
    // buffer yet; none for a strip without segments or without a device.
    std::shared_ptr<platform::gpu::Buffer> pointBuffer(const Rotation& rotation);
    std::int64_t vertexCount() const { return m_vertexCount; }

private:
    LineStrip() = default;
    std::vector<shader::Point> buildPoints(const Rotation& rotation) const;

    std::int64_t m_index { 0 };
    std::optional<std::string> m_brushName;
    KPColor m_color;
    std::vector<KPLine> m_lines;
    std::weak_ptr<Brush> m_brush;
    std::int64_t m_vertexCount { 0 };
    std::shared_ptr<platform::gpu::Buffer> m_vertexBuffer;
};
