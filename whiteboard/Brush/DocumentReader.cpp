/*
 * Carries out the reader's checks: a file is read only after stat and fstat both show a regular
 * file within its limit, JSON is parsed with a callback that refuses deep nesting and out-of-range
 * integers, decoded strokes are costed point by point, and texture listings and PNG headers are
 * measured before any image is unpacked. Failed system calls raise filesystem_error, JSON faults
 * DecodingError, and anything over a limit KPError::fileDamaged, with its reason logged.
 */
#include "whiteboard/Brush/DocumentReader.h"

#include "platform/foundation/Log.h"
#include "whiteboard/Brush/Chartlet.h"
#include "whiteboard/Brush/DecodingError.h"
#include "whiteboard/Brush/KPError.h"
#include "whiteboard/Brush/LineStrip.h"
#include "whiteboard/MetalBase/PointMath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Closes the descriptor on every way out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

[[noreturn]] void failReading(const fs::path& file, int error)
{
    // errno is kept as a generic error code, so a caller can tell a missing file (ENOENT) from one
    // it may not read.
    throw fs::filesystem_error("cannot read the whiteboard document's file", file,
        std::error_code(error, std::generic_category()));
}

[[noreturn]] void damaged(const std::string& reason)
{
    // The reason reaches only the log; the error thrown carries no detail.
    platform::Log::write("whiteboard: the document is damaged: " + reason);
    throw KPError::fileDamaged();
}

void requireRegularFile(const struct stat& status, const fs::path& file, std::size_t maxBytes)
{
    if (!S_ISREG(status.st_mode))
        damaged("\"" + file.filename().string() + "\" is not a regular file");
    // st_size is signed; after the cast a negative size reads as a huge one and is refused as
    // well.
    if (static_cast<std::uint64_t>(status.st_size) > maxBytes)
        damaged("\"" + file.filename().string() + "\" is larger than " + std::to_string(maxBytes) + " bytes");
}

// The number of points a strip stamps along `line` at this backing scale, as
// LineStrip counts them; none for a segment that cannot be stamped.
std::optional<std::uint64_t> pointsAlong(const KPLine& line, double backingScale)
{
    // A zero or negative step would make the point count infinite or negative.
    if (!std::isfinite(line.pointStep) || !(line.pointStep > 0) || !std::isfinite(line.pointSize))
        return std::nullopt;
    double length = distanceBetween(scaledPoint(line.begin, backingScale), scaledPoint(line.end, backingScale));
    // Example: a segment 10 long with step 4 gives 2.5, stamped as 2 points after the cast below;
    // a segment of no length still stamps 1.
    double points = std::max(1.0, length / line.pointStep);
    // Compared as a double before the cast, so a huge or infinite count never overflows the
    // integer; the +1 lets any count whose whole part is at most kMaxPointsPerLine through.
    if (!std::isfinite(points) || points >= static_cast<double>(LineStrip::kMaxPointsPerLine) + 1)
        return std::nullopt;
    return static_cast<std::uint64_t>(points);
}

void checkElementNumber(std::int64_t index)
{
    // The next element after this one could not be numbered.
    if (index == std::numeric_limits<std::int64_t>::max())
        damaged("an element number leaves no room for the next one");
}

} // namespace

std::vector<std::uint8_t> DocumentReader::readFile(const fs::path& file, std::size_t maxBytes)
{
    // Looked at before opening: opening a device can have effects of its
    // own, and opening a pipe can wait for ever.
    struct stat status {};
    // stat follows a symbolic link, so a link to a regular file is read.
    if (::stat(file.c_str(), &status) != 0)
        failReading(file, errno);
    requireRegularFile(status, file, maxBytes);

    // O_NONBLOCK keeps the open from waiting on a pipe swapped in after the look, O_NOCTTY keeps a
    // terminal from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of child
    // processes.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        failReading(file, errno);
    // The entry may have been replaced between the look and the opening.
    if (::fstat(fd.get(), &status) != 0)
        failReading(file, errno);
    requireRegularFile(status, file, maxBytes);

    std::vector<std::uint8_t> data(static_cast<std::size_t>(status.st_size));
    std::size_t filled = 0;
    for (;;) {
        // The file may have grown since it was measured: read one byte past
        // the limit to notice.
        if (filled == data.size()) {
            if (data.size() > maxBytes)
                damaged("\"" + file.filename().string() + "\" grew beyond " + std::to_string(maxBytes) + " bytes");
            // Example: with maxBytes 65536 and a file measured empty, the buffer grows to 4096,
            // 8192 and on up to 65537; a file that fills all 65537 bytes is refused by the check
            // above.
            data.resize(std::min(maxBytes + 1, std::max<std::size_t>(data.size() * 2, 4096)));
        }
        ssize_t count = ::read(fd.get(), data.data() + filled, data.size() - filled);
        // A read interrupted by a signal is retried.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            failReading(file, errno);
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    data.resize(filled);
    return data;
}

platform::Json DocumentReader::parseJson(std::span<const std::uint8_t> data)
{
    // Nesting is limited while parsing, before a deep document is built.
    // Integers are 64-bit signed numbers in a document; larger ones would
    // wrap when read.
    using Event = platform::Json::parse_event_t;
    auto checkValue = [](int depth, Event event, platform::Json& value) {
        // Checked as each object or array opens, so a too-deep text is refused before its inner
        // values are built.
        if ((event == Event::object_start || event == Event::array_start) && depth >= kMaxJsonDepth)
            throw DecodingError("the JSON text is nested more than " + std::to_string(kMaxJsonDepth) + " levels deep");
        // The parser holds a non-negative integer as unsigned; one above the int64 maximum would
        // turn negative when read as int64.
        if (event == Event::value && value.is_number_unsigned()
            && value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw DecodingError("the JSON text holds an integer beyond 64 bits");
        return true;
    };
    try {
        return platform::Json::parse(data.begin(), data.end(), checkValue);
    } catch (const platform::Json::exception& error) {
        // A DecodingError thrown by the callback is no Json exception and passes through as it is;
        // only the parser's own errors are rewrapped.
        throw DecodingError(std::string("the file is not JSON: ") + error.what());
    }
}

DocumentInfo DocumentReader::readInfo(const fs::path& directory)
{
    auto data = readFile(directory / "info", kMaxInfoBytes);
    return DocumentInfo::decoded(parseJson(data));
}

CanvasContent DocumentReader::readContent(const fs::path& directory, double backingScale)
{
    auto data = readFile(directory / "content", kMaxContentBytes);
    return contentFromData(data, backingScale);
}

CanvasContent DocumentReader::contentFromData(std::span<const std::uint8_t> data, double backingScale)
{
    auto content = CanvasContent::decoded(parseJson(data));
    checkContent(content, backingScale);
    return content;
}

void DocumentReader::checkContent(const CanvasContent& content, double backingScale)
{
    if (content.chartlets.size() > kMaxChartlets)
        damaged("more than " + std::to_string(kMaxChartlets) + " pictures");
    std::uint64_t documentPoints = 0;
    for (const auto& strip : content.lineStrips) {
        checkElementNumber(strip->index());
        std::uint64_t stripPoints = 0;
        for (const auto& line : strip->lines()) {
            auto points = pointsAlong(line, backingScale);
            if (!points)
                damaged("a stroke segment has a step that is not positive or too many points");
            stripPoints += *points;
        }
        // Each stroke's total is checked once its segments are summed, and the document total
        // after each stroke, so the walk stops at the first stroke that goes over.
        if (stripPoints > LineStrip::kMaxPointsPerStrip)
            damaged("a stroke has more than " + std::to_string(LineStrip::kMaxPointsPerStrip) + " points");
        documentPoints += stripPoints;
        if (documentPoints > kMaxDocumentPoints)
            damaged("the strokes have more than " + std::to_string(kMaxDocumentPoints) + " points");
    }
    for (const auto& chartlet : content.chartlets)
        checkElementNumber(chartlet->index());
}

std::vector<fs::path> DocumentReader::textureEntries(const fs::path& directory)
{
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(directory / "textures")) {
        // Checked before adding, so a folder of exactly kMaxTextureEntries entries is accepted and
        // listing stops at the one after.
        if (entries.size() == kMaxTextureEntries)
            damaged("the textures folder has more than " + std::to_string(kMaxTextureEntries) + " entries");
        entries.push_back(entry.path());
    }
    return entries;
}

std::optional<std::uint64_t> DocumentReader::imagePixels(std::span<const std::uint8_t> data)
{
    // Signature, then the first chunk, which must be the header: length,
    // "IHDR", width and height as big-endian 32-bit numbers.
    static constexpr std::array<std::uint8_t, 8> signature { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    // 24 bytes reach the end of the height: signature 0-7, chunk length 8-11, type 12-15, width
    // 16-19, height 20-23.
    if (data.size() < 24 || !std::equal(signature.begin(), signature.end(), data.begin())
        || std::memcmp(data.data() + 12, "IHDR", 4) != 0)
        return std::nullopt;
    auto bigEndian = [&data](std::size_t at) {
        return (std::uint32_t { data[at] } << 24) | (std::uint32_t { data[at + 1] } << 16)
            | (std::uint32_t { data[at + 2] } << 8) | std::uint32_t { data[at + 3] };
    };
    // Widened to 64 bits before multiplying, so two 32-bit sizes cannot overflow; 4096 by 4096
    // gives 16,777,216 pixels.
    return std::uint64_t { bigEndian(16) } * bigEndian(20);
}
