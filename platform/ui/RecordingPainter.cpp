/*
 * Turns each drawing call into one Command and appends it to a list in call order, keeping only
 * what tests compare. Paths become their bounding boxes, images their names, and text its string
 * and the colour at its first character. add stamps every command with the painter's flipped state
 * at the moment of the call.
 */
#include "platform/ui/RecordingPainter.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/Image.h"

namespace platform {

using Kind = RecordingPainter::Command::Kind;

void RecordingPainter::add(Command command)
{
    // The flip is read now, so a later change of flip leaves earlier commands as recorded.
    command.flipped = isFlipped();
    m_commands.push_back(std::move(command));
}

// Returns copies of the matching commands, in recording order.
std::vector<RecordingPainter::Command> RecordingPainter::commandsOf(Command::Kind kind) const
{
    std::vector<Command> found;
    for (const auto& command : m_commands)
        if (command.kind == kind)
            found.push_back(command);
    return found;
}

std::vector<std::string> RecordingPainter::texts() const
{
    std::vector<std::string> found;
    for (const auto& command : commandsOf(Kind::Text))
        found.push_back(command.text);
    return found;
}

// The offsets go in the rect's origin; its size stays zero.
void RecordingPainter::translate(double dx, double dy) { add({ Kind::Translate, { dx, dy, 0, 0 }, {}, 0, {}, 0 }); }
void RecordingPainter::clipToRect(const Rect& rect) { add({ Kind::Clip, rect, {}, 0, {}, 0 }); }
// A path clip is kept only as the path's bounding box, under the same kind as a rect clip.
void RecordingPainter::clipToPath(const Path& path) { add({ Kind::Clip, path.boundingBox(), {}, 0, {}, 0 }); }
void RecordingPainter::setCompositing(CompositingOperation operation)
{
    // The operation is stored as a number in value.
    add({ Kind::Compositing, {}, {}, static_cast<double>(operation), {}, 0 });
}
void RecordingPainter::beginTransparencyLayer(double opacity) { add({ Kind::Layer, {}, {}, opacity, {}, 0 }); }
void RecordingPainter::fillRect(const Rect& rect, const Color& color) { add({ Kind::FillRect, rect, color, 0, {}, 0 }); }
void RecordingPainter::strokeRect(const Rect& rect, const Color& color, double lineWidth)
{
    add({ Kind::StrokeRect, rect, color, lineWidth, {}, 0 });
}
void RecordingPainter::fillPath(const Path& path, const Color& color)
{
    add({ Kind::FillPath, path.boundingBox(), color, 0, {}, 0 });
}
void RecordingPainter::strokePath(const Path& path, const Color& color, double lineWidth)
{
    add({ Kind::StrokePath, path.boundingBox(), color, lineWidth, {}, 0 });
}
void RecordingPainter::drawImage(const Image& image, const Rect& rect, double opacity)
{
    // Only the image's name is kept, not its pixels.
    add({ Kind::Image, rect, {}, opacity, image.name(), 0 });
}
void RecordingPainter::drawText(const AttributedString& text, const Rect& rect, unsigned options)
{
    // The colour comes from the attributes at index 0, so runs in other colours do not show.
    add({ Kind::Text, rect, text.attributesAt(0).effectiveColor(), 0, text.string(), options });
}
void RecordingPainter::drawText(const AttributedString& text, Point point)
{
    // Text drawn at a point records a zero-sized rect at that point and options of 0.
    add({ Kind::Text, { point, {} }, text.attributesAt(0).effectiveColor(), 0, text.string(), 0 });
}

} // namespace platform
