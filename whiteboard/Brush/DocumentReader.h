#pragma once

#include "platform/foundation/Json.h"
#include "whiteboard/Brush/CanvasContent.h"
#include "whiteboard/Brush/DocumentInfo.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

// Reads the files of a saved whiteboard directory: "info", "content" and the
// entries of "textures". A document comes from outside the program, so every
// file is checked before it is read and every value before it is used:
//
// - only regular files are read (a link is followed, but a device, a pipe or
//   a folder is refused without being opened for reading), each up to a
//   size limit;
// - JSON is read up to a nesting limit, its integers as 64-bit signed ones;
// - strokes are checked for what drawing them would cost: a step that is
//   not positive, more points than a segment, a stroke or a document may
//   have, or an element number with no successor make the document damaged.
//
// A missing or unreadable file raises std::filesystem::filesystem_error; a
// file that is no JSON, or a record with a missing or mistyped value,
// raises DecodingError; everything else wrong raises KPError::fileDamaged.
class DocumentReader {
public:
    static constexpr std::size_t kMaxInfoBytes = 64u << 10;
    static constexpr std::size_t kMaxContentBytes = 64u << 20;
    static constexpr std::size_t kMaxTextureBytes = 16u << 20;
    static constexpr std::size_t kMaxTextureEntries = 4096;
    static constexpr std::size_t kMaxChartlets = 4096;
    static constexpr int kMaxJsonDepth = 64;
    // Stamped points of all strokes together; a stroke and a segment have
    // the engine's own limits (LineStrip).
    static constexpr std::uint64_t kMaxDocumentPoints = 1u << 22;
    // Pixels of all textures of one document together, so that many small
    // files cannot each unpack into a large image.
    static constexpr std::uint64_t kMaxDocumentTexturePixels = 64u << 20;

    // The whole of a regular file of at most `maxBytes`.
    static std::vector<std::uint8_t> readFile(const std::filesystem::path& file, std::size_t maxBytes);
    static platform::Json parseJson(std::span<const std::uint8_t> data);

    static DocumentInfo readInfo(const std::filesystem::path& directory);
    // `backingScale` is the factor strokes will be stamped with, which their
    // point counts depend on.
    static CanvasContent readContent(const std::filesystem::path& directory, double backingScale);
    static CanvasContent contentFromData(std::span<const std::uint8_t> data, double backingScale);
    // Raises KPError::fileDamaged for content that would be unsafe to draw.
    static void checkContent(const CanvasContent& content, double backingScale);
    // The entries of the "textures" folder in the order the file system
    // gives them, subfolders and hidden entries included; raises
    // filesystem_error when the folder cannot be listed and KPError when it
    // holds more than kMaxTextureEntries.
    static std::vector<std::filesystem::path> textureEntries(const std::filesystem::path& directory);
    // Width times height from a PNG image's header; none for data that does
    // not start like a PNG image.
    static std::optional<std::uint64_t> imagePixels(std::span<const std::uint8_t> data);
};
