/*
 * Keeps UTF-8 text with a sorted list of non-overlapping attribute runs over it, plus the
 * attributes that text at the start (or an empty string) takes. Every editing method rewrites the
 * run list and then calls normalize(), which drops empty runs and joins touching runs with equal
 * attributes. TextAttributes::mergedWith supplies the layering that addAttributes uses on each run
 * it touches.
 */
#include "platform/ui/AttributedString.h"

#include <algorithm>

namespace platform {

TextAttributes TextAttributes::mergedWith(const TextAttributes& other) const
{
    TextAttributes merged = *this;
    if (other.font)
        merged.font = other.font;
    if (other.foregroundColor)
        merged.foregroundColor = other.foregroundColor;
    if (other.backgroundColor)
        merged.backgroundColor = other.backgroundColor;
    if (other.paragraphStyle)
        merged.paragraphStyle = other.paragraphStyle;
    return merged;
}

AttributedString::AttributedString(std::string text, TextAttributes attributes)
    : m_text(std::move(text))
    , m_startAttributes(attributes)
{
    if (!m_text.empty())
        m_runs.push_back({ 0, m_text.size(), std::move(attributes) });
}

// Linear search over the runs; an index at or past the end gets the last run's attributes, e.g.
// runs [0,3) A and [3,5) B give B for index 7.
const TextAttributes& AttributedString::attributesAt(std::size_t index) const
{
    for (const auto& run : m_runs)
        if (index >= run.start && index < run.start + run.length)
            return run.attributes;
    return m_runs.empty() ? m_startAttributes : m_runs.back().attributes;
}

void AttributedString::append(const AttributedString& other)
{
    // A string that has never held text takes the other's start attributes, so appending to an
    // empty string keeps the other's look even when the other is empty too.
    if (m_text.empty() && m_runs.empty())
        m_startAttributes = other.m_startAttributes;
    std::size_t offset = m_text.size();
    m_text += other.m_text;
    for (auto run : other.m_runs) {
        run.start += offset;
        m_runs.push_back(run);
    }
    // Runs from both sides that touch at the join and carry equal attributes become one run here.
    normalize();
}

void AttributedString::append(const std::string& text, const TextAttributes& attributes)
{
    append(AttributedString(text, attributes));
}

void AttributedString::setAttributes(const TextAttributes& attributes, std::size_t start, std::size_t length)
{
    // The stretch is cut to the text; an empty or wholly out-of-range stretch changes nothing.
    std::size_t end = std::min(m_text.size(), start + length);
    if (start >= end)
        return;
    std::vector<Run> result;
    for (const auto& run : m_runs) {
        std::size_t runEnd = run.start + run.length;
        if (runEnd <= start || run.start >= end) {
            result.push_back(run);
            continue;
        }
        // A run that straddles the stretch keeps its pieces before and after it; e.g. run [0,10) A
        // with B set at 3 length 4 becomes [0,3) A, [7,10) A and the new [3,7) B, sorted below
        // into A, B, A.
        if (run.start < start)
            result.push_back({ run.start, start - run.start, run.attributes });
        if (runEnd > end)
            result.push_back({ end, runEnd - end, run.attributes });
    }
    result.push_back({ start, end - start, attributes });
    std::sort(result.begin(), result.end(), [](const Run& a, const Run& b) { return a.start < b.start; });
    m_runs = std::move(result);
    normalize();
}

void AttributedString::addAttributes(const TextAttributes& attributes, std::size_t start, std::size_t length)
{
    std::size_t end = std::min(m_text.size(), start + length);
    // Iterates a copy because each setAttributes call replaces m_runs; the pieces come from
    // disjoint runs, so later calls do not overlap earlier ones.
    auto runs = m_runs;
    for (const auto& run : runs) {
        std::size_t from = std::max(run.start, start);
        std::size_t to = std::min(run.start + run.length, end);
        if (from < to)
            setAttributes(run.attributes.mergedWith(attributes), from, to - from);
    }
}

void AttributedString::setString(const std::string& text)
{
    // Copied by value before clear(), since attributesAt() returns a reference into m_runs.
    TextAttributes attributes = attributesAt(0);
    m_text = text;
    m_runs.clear();
    m_startAttributes = attributes;
    if (!m_text.empty())
        m_runs.push_back({ 0, m_text.size(), attributes });
}

// Expects runs sorted by start, as every caller leaves them.
void AttributedString::normalize()
{
    std::vector<Run> merged;
    for (const auto& run : m_runs) {
        if (run.length == 0)
            continue;
        if (!merged.empty() && merged.back().attributes == run.attributes
            && merged.back().start + merged.back().length == run.start)
            merged.back().length += run.length;
        else
            merged.push_back(run);
    }
    m_runs = std::move(merged);
    if (!m_runs.empty())
        m_startAttributes = m_runs.front().attributes;
}

} // namespace platform
