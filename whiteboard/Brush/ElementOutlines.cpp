/*
 * Keeps erasing's hit outlines in a map keyed by element address, each entry holding a weak
 * pointer so that a reused address can be told apart. outlineFor returns a cached outline or
 * builds one from a strip's segments and pairs it, and topmostAt walks the list from the top,
 * asking outlineFor for each element. Entries of gone elements are swept in bulk whenever the map
 * doubles.
 */
#include "whiteboard/Brush/ElementOutlines.h"

#include "whiteboard/Brush/LineStrip.h"

#include <algorithm>
#include <cmath>


void ElementOutlines::pair(const std::shared_ptr<CanvasElement>& element, std::shared_ptr<StrokeOutline> outline)
{
    if (!element)
        return;
    // Entries of elements that have gone are swept only once the table has
    // doubled since the last sweep, so that pairing every stroke of a large
    // document (its first erase hover) stays linear overall.
    if (m_entries.size() >= 2 * m_sizeAfterSweep) {
        // Example: with the mark at 32, the pairing made when the map holds 64 entries sweeps; if
        // 40 survive, the next sweep waits for 80.
        dropGone();
        m_sizeAfterSweep = std::max<std::size_t>(m_entries.size(), kSmallestSweep);
    }
    m_entries[element.get()] = { element, std::move(outline) };
}

void ElementOutlines::forget(const CanvasElement& element) { m_entries.erase(&element); }

void ElementOutlines::dropGone()
{
    std::erase_if(m_entries, [](const auto& entry) { return entry.second.element.expired(); });
}

std::shared_ptr<StrokeOutline> ElementOutlines::outlineFor(const std::shared_ptr<CanvasElement>& element,
    const Placement& placement)
{
    if (!element)
        return nullptr;
    // An entry whose element has gone may share the address of a new one.
    auto found = m_entries.find(element.get());
    // lock() on an expired entry yields null, which never equals a live element, so a stale entry
    // is rebuilt and then overwritten by pair.
    if (found != m_entries.end() && found->second.element.lock() == element)
        return found->second.outline;
    auto strip = std::dynamic_pointer_cast<LineStrip>(element);
    if (!strip)
        return nullptr;
    auto outline = outlineOfStrip(*strip, placement);
    pair(element, outline);
    return outline;
}

std::int64_t ElementOutlines::topmostAt(const CanvasData::ElementList& elements, platform::Point point,
    const Placement& placement)
{
    // Counts down, so the element latest in the list, treated as topmost, is found first.
    for (auto i = static_cast<std::int64_t>(elements.size()) - 1; i >= 0; --i) {
        auto outline = outlineFor(elements[static_cast<std::size_t>(i)], placement);
        if (!outline)
            continue;
        // Example: a stroke 2 wide has a half-width of 1, raised to a reach of 3 points.
        double reach = std::max(std::abs(outline->lineWidth()) / 2, kSmallestReach);
        if (outline->contains(point) || outline->isNear(point, reach))
            return i;
    }
    return -1;
}

void ElementOutlines::addDot(StrokeOutline& outline, platform::Point centre, double width)
{
    outline.moveTo({ centre.x - width / 2, centre.y - width / 2 });
    outline.addLineTo({ centre.x + width / 2, centre.y + width / 2 });
}

std::shared_ptr<StrokeOutline> ElementOutlines::outlineOfStrip(const LineStrip& strip, const Placement& placement)
{
    auto toDrawing = [&](platform::Point p) { return platform::Point { p.x * placement.scale - placement.offset.x, p.y * placement.scale - placement.offset.y }; };
    double width = 0;
    for (const auto& line : strip.lines())
        width = std::max(width, line.pointSize * placement.scale);
    auto outline = std::make_shared<StrokeOutline>(width);
    bool open = false;
    platform::Point last;
    for (const auto& line : strip.lines()) {
        platform::Point begin = toDrawing(line.begin);
        platform::Point end = toDrawing(line.end);
        // A segment of no length would stroke to nothing, so it becomes a dot, and the next
        // segment starts a new path.
        if (begin == end) {
            addDot(*outline, begin, width);
            open = false;
            continue;
        }
        // A segment continues the current path only if it begins where the last one ended; a gap
        // starts a new subpath.
        if (!open || begin != last)
            outline->moveTo(begin);
        outline->addLineTo(end);
        open = true;
        last = end;
    }
    outline->replaceByStrokedOutline();
    return outline;
}
