/*
 * Places one of the canvas's textures as a turnable rectangle. The constructor turns view
 * coordinates into content points, and encoded and decoded store centre and size in tenths.
 * renderOn passes the chartlet to its canvas's printer. Corners are built by buildChartletQuad
 * with the first screen's backing scale on the first vertex_buffer read and kept on the chartlet.
 */
#include "whiteboard/Brush/Chartlet.h"

#include "platform/gpu/Buffer.h"
#include "platform/gpu/Device.h"
#include "whiteboard/Brush/Canvas.h"
#include "whiteboard/Brush/Printer.h"
#include "whiteboard/Brush/RecordReader.h"
#include "whiteboard/MetalBase/BackingScale.h"
#include "whiteboard/MetalBase/PointMath.h"
#include "whiteboard/MetalBase/SystemDevice.h"

std::shared_ptr<Chartlet> Chartlet::decoded(const platform::Json& record)
{
    RecordReader reader(record, "the chartlet");
    // new is used because the default constructor is private, which std::make_shared cannot reach.
    auto chartlet = std::shared_ptr<Chartlet>(new Chartlet);
    chartlet->m_index = reader.integer("index");
    chartlet->m_center = reader.tenthsPair("center");
    auto size = reader.tenthsPair("size");
    // The pair arrives as x and y and is stored as width and height.
    chartlet->m_size = { size.x, size.y };
    chartlet->m_textureID = reader.text("texture");
    if (const auto* angle = reader.optional("angle"); angle && angle->is_number())
        chartlet->m_angle = angle->get<double>();
    return chartlet;
}

platform::Json Chartlet::encoded() const
{
    auto center = tenthsFromPoint(m_center);
    auto size = tenthsFromPoint({ m_size.width, m_size.height });
    platform::Json record = {
        { "index", m_index },
        { "center", { center[0], center[1] } },
        { "size", { size[0], size[1] } },
        { "texture", m_textureID },
    };
    // The angle is written only when set, so a chartlet decoded without one saves without one
    // again; an angle of 0 is still written.
    if (m_angle)
        record["angle"] = *m_angle;
    return record;
}

Chartlet::Chartlet(platform::Point center, platform::Size size, std::string textureID, double angle,
    const std::shared_ptr<Canvas>& canvas)
    : m_textureID(std::move(textureID))
    , m_angle(angle)
    , m_canvas(canvas)
{
    // Without a canvas, there is no offset and the main screen's scale is used. The centre gets
    // the scroll offset added before the same division as the size; a 200 by 100 size at scale 2
    // becomes 100 by 50.
    platform::Point offset = canvas ? canvas->contentOffset() : platform::Point {};
    double scale = canvas ? canvas->scale() : BackingScale::mainScreen();
    m_center = dividedPoint(addPoints(center, offset), scale);
    m_size = { size.width / scale, size.height / scale };
}

void Chartlet::renderOn(const std::shared_ptr<RenderTarget>& target)
{
    // The canvas is held weakly, so a chartlet whose canvas is gone draws nothing.
    auto canvas = m_canvas.lock();
    auto printer = canvas ? canvas->printer() : nullptr;
    if (printer)
        printer->drawChartlet(*this, target);
}

std::array<shader::Vertex, 4> Chartlet::buildChartletQuad(double backingScale) const
{
    platform::Point middle = scaledPoint(m_center, backingScale);
    // Half extents in pixels: a 100 by 40 chartlet at scale 2 gives 100 and 40.
    double halfWidth = m_size.width * backingScale * 0.5;
    double halfHeight = m_size.height * backingScale * 0.5;
    double angle = m_angle.value_or(0);
    auto corner = [&](double dx, double dy, double u, double v) {
        // Each corner is turned about the centre, so the rectangle spins in place.
        platform::Point p = rotatedAbout({ middle.x + dx, middle.y + dy }, middle, angle);
        return shader::Vertex(p.x, p.y, u, v);
    };
    return {
        corner(-halfWidth, -halfHeight, 0, 0),
        corner(halfWidth, -halfHeight, 1, 0),
        corner(-halfWidth, halfHeight, 0, 1),
        corner(halfWidth, halfHeight, 1, 1),
    };
}

std::shared_ptr<platform::gpu::Buffer> Chartlet::vertex_buffer()
{
    if (!m_vertexBufferBuilt) {
        m_vertexBufferBuilt = true;
        // The first screen's factor is the one stroke points are placed by,
        // so a picture and a stroke at one content point meet on screen.
        auto corners = buildChartletQuad(BackingScale::firstScreen());
        // sizeof corners covers all four vertices as laid out in the array.
        if (auto device = systemDevice())
            m_vertexBuffer = device->newBuffer(corners.data(), sizeof corners,
                platform::gpu::ResourceOptions::CPUCacheModeWriteCombined);
    }
    return m_vertexBuffer;
}

void Chartlet::setVertex_buffer(std::shared_ptr<platform::gpu::Buffer> buffer)
{
    // Marking the buffer as built stops the next read from replacing a null buffer with a fresh
    // build.
    m_vertexBufferBuilt = true;
    m_vertexBuffer = std::move(buffer);
}
