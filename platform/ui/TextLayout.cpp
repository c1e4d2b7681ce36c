/*
 * Lays attributed text out into lines of styled runs. unitsOf() splits the string into one unit
 * per UTF-8 character, carrying its run, advance and break flags, and breakLine() cuts that list
 * greedily into line ranges. make() then sizes each line from its fonts, stops at maxHeight,
 * truncates with an ellipsis where asked, merges neighbouring units of equal style into runs and
 * offsets each line for alignment. The bounding and sizing helpers at the end call make() with
 * different widths and options.
 */
#include "platform/ui/TextLayout.h"

#include "platform/ui/FixedMetricTextEngine.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextEngine.h"

#include <algorithm>

namespace platform {

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";

// One character of the text, tagged with the index of the attribute run it came from.
struct Unit {
    std::string text;
    std::size_t run { 0 };
    double advance { 0 };
    bool space { false };
    bool wide { false };
    bool lineBreak { false };
};

std::vector<Unit> unitsOf(const AttributedString& text, bool singleLine)
{
    auto& engine = TextEngine::current();
    std::vector<Unit> units;
    const auto& runs = text.runs();
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const auto& run = runs[r];
        Font font = run.attributes.effectiveFont();
        std::size_t end = run.start + run.length;
        for (std::size_t i = run.start; i < end;) {
            std::size_t begin = i;
            char32_t c = decodeUtf8(text.string(), i);
            Unit unit;
            unit.run = r;
            unit.text = text.string().substr(begin, i - begin);
            unit.lineBreak = c == U'\n' || c == U'\r' || c == 0x2028;
            // In single-line layout each line break becomes a measured space, so the text stays on
            // one line.
            if (unit.lineBreak && singleLine) {
                unit.lineBreak = false;
                unit.text = " ";
                c = U' ';
            }
            unit.space = c == U' ' || c == U'\t';
            unit.wide = FixedMetricTextEngine::isWide(c);
            // Hard breaks take no width.
            unit.advance = unit.lineBreak ? 0 : engine.advance(unit.text, font);
            units.push_back(std::move(unit));
        }
    }
    return units;
}

double widthOf(const std::vector<Unit>& units, std::size_t from, std::size_t to, bool trimTrailingSpaces)
{
    // Trailing spaces are dropped only when asked. For units "a" and a space of 6.5 each, trimming
    // gives a width of 6.5.
    while (trimTrailingSpaces && to > from && units[to - 1].space)
        --to;
    double width = 0;
    for (std::size_t i = from; i < to; ++i)
        width += units[i].advance;
    return width;
}

// Where the line that starts at `from` ends (exclusive), and where the next one starts.
std::pair<std::size_t, std::size_t> breakLine(
    const std::vector<Unit>& units, std::size_t from, double width, bool wraps, bool wordWrap)
{
    double used = 0;
    std::size_t lastOpportunity = from;
    for (std::size_t i = from; i < units.size(); ++i) {
        // A hard break ends the line before itself, and the next line starts after it.
        if (units[i].lineBreak)
            return { i, i + 1 };
        // Spaces never overflow, so they hang past the edge. The i > from test keeps at least one
        // unit on every line, however narrow the width. With width 20 and units a, b, space, c of
        // 6.5 each, c overflows at 26, and word wrap breaks after the space at index 3.
        if (wraps && width > 0 && !units[i].space && used + units[i].advance > width && i > from) {
            if (wordWrap && lastOpportunity > from)
                return { lastOpportunity, lastOpportunity };
            return { i, i };
        }
        used += units[i].advance;
        // A break may fall after a space or a wide character, or before a wide character.
        if (units[i].space || units[i].wide)
            lastOpportunity = i + 1;
        else if (i + 1 < units.size() && units[i + 1].wide)
            lastOpportunity = i + 1;
    }
    // If no break is found, the rest of the text becomes one line.
    return { units.size(), units.size() };
}

} // namespace

TextLayout TextLayout::make(const AttributedString& text, double width, double maxHeight, unsigned options)
{
    TextLayout layout;
    auto& engine = TextEngine::current();
    // Without UsesLineFragmentOrigin the layout is a single line that never wraps.
    bool multiLine = options & StringDrawing::UsesLineFragmentOrigin;
    bool useLeading = options & StringDrawing::UsesFontLeading;
    ParagraphStyle paragraph = text.attributesAt(0).effectiveParagraph();
    bool wraps = multiLine && paragraph.wraps();
    bool truncates = paragraph.lineBreakMode == LineBreakMode::TruncateTail
        || paragraph.lineBreakMode == LineBreakMode::TruncateHead
        || paragraph.lineBreakMode == LineBreakMode::TruncateMiddle;
    auto units = unitsOf(text, !multiLine);
    const auto& runs = text.runs();

    // Lines as unit ranges.
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::size_t start = 0;
    // The do-while gives even empty text one empty line.
    do {
        auto [end, next] = breakLine(units, start, width, wraps, paragraph.lineBreakMode == LineBreakMode::WordWrap);
        ranges.emplace_back(start, end);
        // Spaces that a wrap left at the start of the next line go.
        if (next == end && wraps)
            while (next < units.size() && units[next].space)
                ++next;
        start = next;
    } while (start < units.size());

    Font baseFont = text.attributesAt(0).effectiveFont();
    double top = 0;
    bool cut = false;
    for (std::size_t l = 0; l < ranges.size(); ++l) {
        auto [from, to] = ranges[l];
        Line line;
        // A line is at least as tall as the font of the first character, then grows to fit its
        // tallest unit.
        FontMetrics metrics = engine.metrics(baseFont);
        line.ascent = metrics.ascent;
        line.descent = metrics.descent;
        line.leading = useLeading ? metrics.leading : 0;
        for (std::size_t i = from; i < to; ++i) {
            FontMetrics m = engine.metrics(runs[units[i].run].attributes.effectiveFont());
            line.ascent = std::max(line.ascent, m.ascent);
            line.descent = std::max(line.descent, m.descent);
            if (useLeading)
                line.leading = std::max(line.leading, m.leading);
        }
        // Lines after the first stop the layout once they would exceed maxHeight. The first line
        // is always kept, and the 1e-9 absorbs rounding.
        if (maxHeight > 0 && multiLine && l > 0 && top + line.height() > maxHeight + 1e-9) {
            cut = true;
            break;
        }
        std::vector<Unit> lineUnits(units.begin() + static_cast<std::ptrdiff_t>(from),
            units.begin() + static_cast<std::ptrdiff_t>(to));
        // Spaces left at the end of a wrapped line are dropped before measuring and drawing.
        while (!lineUnits.empty() && lineUnits.back().space && wraps)
            lineUnits.pop_back();
        // A line counts as the last visible one when it is the final line, or when another line of
        // the same height would not fit under maxHeight.
        bool lastVisible = l + 1 == ranges.size()
            || (maxHeight > 0 && multiLine && top + line.height() * 2 > maxHeight + 1e-9);
        bool overflows = width > 0 && widthOf(lineUnits, 0, lineUnits.size(), false) > width + 1e-9;
        // Truncating modes cut any overflowing line. Otherwise TruncatesLastVisibleLine cuts only
        // the last visible line, and only when more lines follow it.
        bool truncateHere = overflows && (truncates || (lastVisible && l + 1 < ranges.size()
                                                           && (options & StringDrawing::TruncatesLastVisibleLine)));
        if (truncateHere && !lineUnits.empty()) {
            std::size_t runIndex = lineUnits.back().run;
            double ellipsis = engine.advance(kEllipsis, runs[runIndex].attributes.effectiveFont());
            // Units come off the end until the rest plus the ellipsis fits. If none fit, the line
            // is the ellipsis alone, in the font of the last unit.
            while (!lineUnits.empty() && widthOf(lineUnits, 0, lineUnits.size(), false) + ellipsis > width + 1e-9)
                lineUnits.pop_back();
            Unit dots;
            dots.text = kEllipsis;
            dots.run = lineUnits.empty() ? runIndex : lineUnits.back().run;
            dots.advance = ellipsis;
            lineUnits.push_back(dots);
        }
        double x = 0;
        for (const auto& unit : lineUnits) {
            const auto& attributes = runs[unit.run].attributes;
            // Neighbouring units share a run while font, colour and background match, and x
            // records where each run starts.
            if (line.runs.empty() || line.runs.back().text.empty() || !(line.runs.back().font == attributes.effectiveFont())
                || !(line.runs.back().color == attributes.effectiveColor())
                || line.runs.back().background != attributes.backgroundColor) {
                line.runs.push_back({ "", attributes.effectiveFont(), attributes.effectiveColor(),
                    attributes.backgroundColor, x, 0 });
            }
            line.runs.back().text += unit.text;
            line.runs.back().width += unit.advance;
            x += unit.advance;
        }
        line.width = x;
        line.top = top;
        // Alignment needs a width. Without one, and for any alignment other than right or centre,
        // lines stay at x 0.
        if (width > 0) {
            if (paragraph.alignment == TextAlignment::Right)
                line.x = width - line.width;
            else if (paragraph.alignment == TextAlignment::Center)
                line.x = (width - line.width) / 2;
        }
        top += line.height();
        layout.width = std::max(layout.width, line.width);
        layout.lines.push_back(std::move(line));
    }
    (void)cut;
    layout.height = top;
    return layout;
}

Rect boundingRectForText(const AttributedString& text, Size size, unsigned options)
{
    if (text.empty())
        return {};
    auto layout = TextLayout::make(text, size.width, size.height, options);
    // Multi-line boxes start at the top of the first line. Single-line boxes are placed relative
    // to the baseline and reach down by the descent.
    if (options & StringDrawing::UsesLineFragmentOrigin)
        return { 0, 0, layout.width, layout.height };
    const auto& line = layout.lines.front();
    return { 0, -line.descent, layout.width, line.height() };
}

Size sizeOfText(const AttributedString& text)
{
    if (text.empty())
        return {};
    // A width of 0 turns off wrapping, and a height of 0 turns off the height limit.
    auto layout = TextLayout::make(text, 0, 0, StringDrawing::UsesLineFragmentOrigin);
    return { layout.width, layout.height };
}

Size measureSingleLine(const std::string& text, const Font& font)
{
    TextAttributes attributes;
    attributes.font = font;
    // A zero size and no options measure one unwrapped line.
    Rect box = boundingRectForText(AttributedString(text, attributes), {}, 0);
    return box.size;
}

} // namespace platform
