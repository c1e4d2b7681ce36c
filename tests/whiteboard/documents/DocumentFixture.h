/*
 * Helpers that build the document format's JSON records and write them to disk as a document
 * directory for the reader and format tests. Record builders nest: segments go into strips, and
 * strips and chartlets go into a content record, while headerRecord embeds bundleRecord twice.
 * Geometry given in points is stored as whole tenths. writeDocument puts the dumped header and
 * content into files named "info" and "content" and each texture under "textures", creating
 * folders as needed.
 */
#pragma once

#include "platform/foundation/Json.h"
#include "tests/platform/gpu/PngTestData.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace documenttest {

inline void writeFile(const std::filesystem::path& file, const std::string& bytes)
{
    // Parent folders are created first, so a nested name such as "textures/inner/deep.png" can be
    // written into an empty temp folder.
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream truncates any earlier file and is flushed and closed at the end of this
    // statement, so the bytes are on disk once the call returns.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

inline void writeFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes)
{
    // The bytes are copied into a string so that both overloads share one write path.
    writeFile(file, std::string(bytes.begin(), bytes.end()));
}

inline platform::Json bundleRecord()
{
    return { { "name", "Lesson" }, { "version", "1.0" }, { "identifier", "org.example.lesson" } };
}

// A header as a document writer makes it, with the engine's bundle record.
inline platform::Json headerRecord(std::int64_t chartlets = 0)
{
    // Only the chartlet count can be set; the line and texture counts stay 0, which matches an
    // empty content record.
    return { { "identifier", "DOC-1" }, { "version", "1.0" }, { "app", bundleRecord() }, { "library", bundleRecord() },
        { "lines", 0 }, { "chartlets", chartlets }, { "textures", 0 } };
}

// A segment record in tenths: from (x0, y0) to (x1, y1) points.
inline platform::Json segmentRecord(double x0, double y0, double x1, double y1, double size = 4, double step = 1)
{
    // The cast truncates toward zero, so 1.25 points gives 12 tenths and -0.35 gives -3.
    auto tenths = [](double v) { return static_cast<std::int64_t>(v * 10); };
    return { { "begin", { tenths(x0), tenths(y0) } }, { "end", { tenths(x1), tenths(y1) } }, { "size", tenths(size) },
        { "step", tenths(step) } };
}

inline platform::Json stripRecord(std::int64_t index, platform::Json lines, std::string color = "ffff0000",
    std::string brush = "lineavo.default")
{
    return { { "index", index }, { "brush", brush }, { "lines", std::move(lines) }, { "color", color } };
}

inline platform::Json chartletRecord(std::int64_t index, std::string texture, std::vector<std::int64_t> center = { 100, 100 },
    std::vector<std::int64_t> size = { 40, 20 })
{
    return { { "index", index }, { "center", center }, { "size", size }, { "texture", texture } };
}

inline platform::Json contentRecord(platform::Json strips = platform::Json::array(),
    platform::Json chartlets = platform::Json::array())
{
    return { { "lineStrips", std::move(strips) }, { "chartlets", std::move(chartlets) } };
}

// A small opaque picture: left half blue, right half green.
inline std::vector<std::uint8_t> picturePng(std::size_t width = 4, std::size_t height = 2)
{
    std::vector<std::uint8_t> rgba;
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            bool left = x < width / 2;
            // Pixels are RGBA; the left half gets {0, 0, 255, 255} and the right half {0, 255, 0,
            // 255}. An odd width splits on width / 2, so width 5 gives 2 blue columns and 3 green
            // ones.
            rgba.insert(rgba.end(), { 0, static_cast<std::uint8_t>(left ? 0 : 255), static_cast<std::uint8_t>(left ? 255 : 0), 255 });
        }
    return gputest::pngOf(width, height, rgba);
}

// Writes a document directory: "info", "content" and, unless none are
// given, a "textures" folder with the named files.
inline void writeDocument(const std::filesystem::path& directory, const platform::Json& header,
    const platform::Json& content, const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& textures = {})
{
    std::filesystem::create_directories(directory);
    writeFile(directory / "info", header.dump());
    writeFile(directory / "content", content.dump());
    // No "textures" folder is created when the list is empty, because writeFile alone creates it.
    for (const auto& [name, bytes] : textures)
        writeFile(directory / "textures" / name, bytes);
}

} // namespace documenttest
