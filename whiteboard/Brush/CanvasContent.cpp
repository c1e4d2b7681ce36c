/*
 * Turns a canvas's content into a JSON record and back. encoded writes the optional size and asks
 * each stroke and picture for its own record. decoded checks the fields through RecordReader and
 * passes each list entry to LineStrip::decoded or Chartlet::decoded.
 */
#include "whiteboard/Brush/CanvasContent.h"

#include "whiteboard/Brush/Chartlet.h"
#include "whiteboard/Brush/LineStrip.h"
#include "whiteboard/Brush/RecordReader.h"

platform::Json CanvasContent::encoded() const
{
    platform::Json record = platform::Json::object();
    if (size)
        record["size"] = { size->width, size->height };
    platform::Json strips = platform::Json::array();
    for (const auto& strip : lineStrips)
        strips.push_back(strip->encoded());
    platform::Json pictures = platform::Json::array();
    for (const auto& chartlet : chartlets)
        pictures.push_back(chartlet->encoded());
    record["lineStrips"] = std::move(strips);
    record["chartlets"] = std::move(pictures);
    return record;
}

CanvasContent CanvasContent::decoded(const platform::Json& record)
{
    RecordReader reader(record, "the content");
    CanvasContent content;
    if (const auto* size = reader.optional("size")) {
        // Only the first two entries are read, so [3, 4, 5] passes as 3 by 4, while [3] or ["3",
        // 4] fails.
        if (!size->is_array() || size->size() < 2 || !(*size)[0].is_number() || !(*size)[1].is_number())
            reader.fail("size", "is not a list of two numbers");
        content.size = platform::Size { (*size)[0].get<double>(), (*size)[1].get<double>() };
    }
    // Both lists are fetched before any entry is decoded, so a missing "chartlets" is reported
    // before any stroke is decoded.
    const auto& strips = reader.array("lineStrips");
    const auto& pictures = reader.array("chartlets");
    content.lineStrips.reserve(strips.size());
    for (const auto& strip : strips)
        content.lineStrips.push_back(LineStrip::decoded(strip));
    content.chartlets.reserve(pictures.size());
    for (const auto& chartlet : pictures)
        content.chartlets.push_back(Chartlet::decoded(chartlet));
    return content;
}
