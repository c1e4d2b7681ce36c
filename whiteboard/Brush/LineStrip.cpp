/*
 * Holds one stroke's segments and turns them into a GPU buffer of stamped points. The constructor
 * or pointBuffer passes each segment to addLinePoints, which scales it to device pixels with the
 * first screen's backing scale and places points along it with the given rotation. The result is
 * cached until appendLines drops it. Drawing is handed to the brush through a weak reference, and
 * encoded/decoded carry the index, brush name, colour and segments to and from JSON.
 */
#include "whiteboard/Brush/LineStrip.h"

#include "platform/foundation/Log.h"
#include "platform/gpu/Buffer.h"
#include "platform/gpu/Device.h"
#include "whiteboard/Brush/Brush.h"
#include "whiteboard/Brush/DecodingError.h"
#include "whiteboard/MetalBase/BackingScale.h"
#include "whiteboard/MetalBase/PointMath.h"
#include "whiteboard/MetalBase/SystemDevice.h"

#include <cmath>
#include <numbers>
#include <random>

namespace {

double randomAngle()
{
    // One generator, seeded once, serves every random rotation for the life of the program.
    static std::mt19937 generator { std::random_device {}() };
    // Both ends included, as the angle is a direction.
    std::uniform_real_distribution<double> angle(-std::numbers::pi, std::nextafter(std::numbers::pi, 4.0));
    return angle(generator);
}

bool isFinite(platform::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Appends the points of one segment: from its begin, one every `pointStep`
// device pixels, not including its end (the next segment starts there).
// Answers false for a segment that cannot be stamped: values that are not
// finite, a step that is not positive, or more points than allowed.
bool addLinePoints(const KPLine& line, const Rotation& rotation, const KPColor& stripColor, double scale,
    std::size_t room, std::vector<shader::Point>& points)
{
    platform::Point b = scaledPoint(line.begin, scale);
    platform::Point e = scaledPoint(line.end, scale);
    double length = distanceBetween(b, e);
    if (!isFinite(b) || !isFinite(e) || !std::isfinite(length) || !std::isfinite(line.pointSize)
        || !std::isfinite(line.pointStep) || !(line.pointStep > 0))
        return false;
    // n is the number of steps along the segment, at least one, so a segment shorter than a step
    // still stamps its begin. Example: a segment 5 points long at scale 2 is 10 pixels; with a
    // step of 3, n is 3.33, count is 3 and t runs 0, 0.3, 0.6, giving points 0, 3 and 6 pixels
    // from the begin.
    double n = std::max(1.0, length / line.pointStep);
    // count is n rounded down, so refusing an n at or above the limit plus one keeps count within
    // both the strip's remaining room and kMaxPointsPerLine. With no room left, n is at least one
    // and is always refused.
    if (!std::isfinite(n) || n >= static_cast<double>(std::min(room, LineStrip::kMaxPointsPerLine)) + 1)
        return false;
    auto count = static_cast<std::size_t>(n);
    double size = line.pointSize * scale;
    const KPColor& color = line.color ? *line.color : stripColor;
    double aheadAngle = rotation.kind == Rotation::Kind::Ahead
        ? directionAngle(b, e)
        : 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / n;
        double angle = rotation.kind == Rotation::Kind::Fixed ? rotation.angle
            : rotation.kind == Rotation::Kind::Random        ? randomAngle()
                                                             : aheadAngle;
        points.emplace_back(b.x + t * (e.x - b.x), b.y + t * (e.y - b.y), color, size, angle);
    }
    return true;
}

} // namespace

LineStrip::LineStrip(std::vector<KPLine> lines, const std::shared_ptr<Brush>& brush)
    : m_lines(std::move(lines))
    , m_brush(brush)
{
    if (brush) {
        m_brushName = brush->name();
        m_color = brush->renderingColor();
    }
    // A strip built with segments gets its buffer at once, using the brush's rotation, or the
    // default fixed angle of zero when there is no brush.
    if (!m_lines.empty())
        pointBuffer(brush ? brush->rotation() : Rotation {});
}

void LineStrip::setBrush(const std::shared_ptr<Brush>& brush)
{
    m_brush = brush;
    m_brushName = brush ? std::optional<std::string>(brush->name()) : std::nullopt;
}

void LineStrip::appendLines(const std::vector<KPLine>& lines)
{
    m_lines.insert(m_lines.end(), lines.begin(), lines.end());
    // Dropping the cached buffer makes the next pointBuffer call rebuild it with the new segments;
    // vertexCount keeps the old count until then.
    m_vertexBuffer.reset();
}

void LineStrip::renderOn(const std::shared_ptr<RenderTarget>& target)
{
    if (auto brush = m_brush.lock())
        brush->drawStrip(*this, target);
}

std::vector<shader::Point> LineStrip::buildPoints(const Rotation& rotation) const
{
    double scale = BackingScale::firstScreen();
    std::vector<shader::Point> points;
    std::size_t rejected = 0;
    for (const auto& line : m_lines) {
        // Room shrinks as points are added, so once the strip reaches kMaxPointsPerStrip every
        // later segment is refused and counted.
        if (!addLinePoints(line, rotation, m_color, scale, kMaxPointsPerStrip - points.size(), points))
            ++rejected;
    }
    if (rejected)
        platform::Log::write("whiteboard: " + std::to_string(rejected) + " stroke segments could not be stamped and were left out");
    return points;
}

std::shared_ptr<platform::gpu::Buffer> LineStrip::pointBuffer(const Rotation& rotation)
{
    // A cached buffer is returned as it is, whatever rotation is passed now; the rotation only
    // matters when the buffer is built.
    if (m_vertexBuffer || m_lines.empty())
        return m_vertexBuffer;
    auto points = buildPoints(rotation);
    m_vertexCount = static_cast<std::int64_t>(points.size());
    // Without a device the count is still set but no buffer is kept, so the next call builds the
    // points again.
    if (auto device = systemDevice()) {
        m_vertexBuffer = device->newBuffer(points.data(), points.size() * sizeof(shader::Point),
            platform::gpu::ResourceOptions::CPUCacheModeWriteCombined);
    }
    return m_vertexBuffer;
}

platform::Json LineStrip::encoded() const
{
    platform::Json lines = platform::Json::array();
    for (const auto& line : m_lines)
        lines.push_back(line.encoded());
    return {
        { "index", m_index },
        { "brush", m_brushName ? platform::Json(*m_brushName) : platform::Json(nullptr) },
        { "lines", std::move(lines) },
        { "color", m_color.encoded() },
    };
}

std::shared_ptr<LineStrip> LineStrip::decoded(const platform::Json& record)
{
    if (!record.is_object())
        throw DecodingError("the strip is not a record");
    for (const char* key : { "index", "brush", "lines", "color" }) {
        if (!record.contains(key))
            throw DecodingError(std::string("the strip has no \"") + key + "\"");
    }
    if (!record["index"].is_number_integer() || !record["brush"].is_string() || !record["lines"].is_array()
        || !record["color"].is_string())
        throw DecodingError("the strip has a value of the wrong type");
    auto strip = std::shared_ptr<LineStrip>(new LineStrip);
    strip->m_index = record["index"].get<std::int64_t>();
    strip->m_brushName = record["brush"].get<std::string>();
    strip->m_color = KPColor::decoded(record["color"].get<std::string>());
    for (const auto& line : record["lines"])
        strip->m_lines.push_back(KPLine::decoded(line));
    return strip;
}
