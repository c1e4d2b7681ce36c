/*
 * Checks DocumentReader's limits on document input: which files it will read and how large, how
 * deeply JSON may nest, how many stroke points, chartlets and texture entries a document may hold,
 * which element numbers are accepted, and how the image size is taken from a PNG header. Limits
 * that are exceeded are expected to surface as KPError::fileDamaged, while values that cannot be
 * represented are expected to surface as DecodingError. The fixture helpers serialize records into
 * bytes and classify the failures.
 */
#include "tests/support/ProcessFixture.h"
#include "tests/whiteboard/documents/DocumentFixture.h"
#include "whiteboard/Brush/Chartlet.h"
#include "whiteboard/Brush/DecodingError.h"
#include "whiteboard/Brush/DocumentReader.h"
#include "whiteboard/Brush/KPError.h"
#include "whiteboard/Brush/LineStrip.h"

#include <sys/stat.h>

#include <limits>

namespace documenttest {
namespace {

using platform::Json;
namespace fs = std::filesystem;

class DocumentReaderTest : public testsupport::ProcessFixture {
protected:
    fs::path file(const std::string& name) const { return tempDir() / name; }

    // Returns false when the call succeeds or throws another KPError case. Exceptions of any other
    // type escape and fail the test.
    static bool isDamaged(const std::function<void()>& read)
    {
        try {
            read();
        } catch (const KPError& error) {
            return error.errorCase() == KPError::Case::fileDamaged;
        }
        return false;
    }

    static CanvasContent contentOf(const Json& record, double backingScale = 1)
    {
        auto text = record.dump();
        // The span views the string's bytes directly; text must outlive the call, which it does
        // because contentFromData returns before text is destroyed.
        return DocumentReader::contentFromData(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), backingScale);
    }
};

TEST_F(DocumentReaderTest, OnlyRegularFilesWithinTheirLimitAreRead)
{
    writeFile(file("info"), std::string("{}"));
    // The limit is inclusive: a 2-byte file is read with a limit of 2, and an empty file with a
    // limit of 0.
    EXPECT_EQ(DocumentReader::readFile(file("info"), 2).size(), 2u);
    fs::create_symlink(file("info"), file("link-to-info"));
    EXPECT_EQ(DocumentReader::readFile(file("link-to-info"), 2).size(), 2u) << "a link to a regular file is followed";
    writeFile(file("empty"), std::string());
    EXPECT_TRUE(DocumentReader::readFile(file("empty"), 0).empty());

    try {
        DocumentReader::readFile(file("missing"), 10);
        FAIL() << "missing files cannot be read";
    } catch (const fs::filesystem_error& error) {
        // A missing file is reported as a filesystem error, not as a damaged document.
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }

    writeFile(file("large"), std::string(3, 'x'));
    ASSERT_EQ(::mkfifo(file("pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", file("zero"));
    fs::create_directory(file("folder"));
    // A 3-byte file over a 2-byte limit, a FIFO, a link to a device and a directory must all be
    // reported as damaged. The FIFO also has to be named in the log.
    for (const char* name : { "large", "pipe", "zero", "folder" })
        EXPECT_TRUE(isDamaged([&] { DocumentReader::readFile(file(name), 2); })) << name;
    EXPECT_TRUE(log().contains("\"pipe\" is not a regular file"));
}

TEST_F(DocumentReaderTest, JsonIsReadUpToANestingLimit)
{
    auto parse = [](const std::string& text) {
        return DocumentReader::parseJson(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };
    EXPECT_EQ(parse("{\"a\": [1, 2]}")["a"][1], 2);
    // Exactly kMaxJsonDepth nested arrays parse, and one more level fails. A megabyte of unclosed
    // brackets must also fail with DecodingError.
    std::string deepest = std::string(DocumentReader::kMaxJsonDepth, '[') + std::string(DocumentReader::kMaxJsonDepth, ']');
    EXPECT_NO_THROW(parse(deepest));
    std::string tooDeep = "[" + deepest + "]";
    EXPECT_THROW(parse(tooDeep), DecodingError);
    EXPECT_THROW(parse(std::string(1 << 20, '[')), DecodingError);
    // Empty text, a truncated document, a byte that is not valid UTF-8 and a partial literal all
    // fail to parse.
    for (const char* bad : { "", "{\"lineStrips\": [", "{\"a\": \"\xff\"}", "nul" })
        EXPECT_THROW(parse(bad), DecodingError) << bad;
}

TEST_F(DocumentReaderTest, StrokesThatCannotBeDrawnSafelyMakeTheContentDamaged)
{
    auto strip = [](Json line) { return contentRecord({ stripRecord(1, { std::move(line) }) }); };
    // A 100-point segment with the default step is within every limit.
    EXPECT_EQ(contentOf(strip(segmentRecord(0, 0, 100, 0))).lineStrips.size(), 1u);

    auto zeroStep = segmentRecord(0, 0, 10, 0);
    zeroStep["step"] = 0;
    auto negativeStep = segmentRecord(0, 0, 10, 0);
    negativeStep["step"] = -5;
    // A step of 0.1 points (1 tenth) across an x distance near the int64 maximum would produce an
    // enormous number of points.
    auto farApart = segmentRecord(0, 0, 0, 0, 4, 0.1);
    farApart["end"] = { std::numeric_limits<std::int64_t>::max(), 0 };
    // With a 1-point step, one point beyond kMaxPointsPerLine must be refused, while exactly
    // kMaxPointsPerLine passes at scale 1.
    auto longSegment = segmentRecord(0, 0, LineStrip::kMaxPointsPerLine + 1, 0);
    for (const auto& line : { zeroStep, negativeStep, farApart, longSegment })
        EXPECT_TRUE(isDamaged([&] { contentOf(strip(line)); })) << line;

    auto atTheLimit = segmentRecord(0, 0, LineStrip::kMaxPointsPerLine, 0);
    EXPECT_NO_THROW(contentOf(strip(atTheLimit)));
    // The backing scale multiplies the point count, so the same segment fails at scale 2.
    EXPECT_TRUE(isDamaged([&] { contentOf(strip(atTheLimit), 2); })) << "twice the points on a 2x screen";

    Json manySegments = Json::array();
    // The inclusive bound adds one segment beyond the number that fits in kMaxPointsPerStrip.
    for (std::size_t i = 0; i <= LineStrip::kMaxPointsPerStrip / LineStrip::kMaxPointsPerLine; ++i)
        manySegments.push_back(atTheLimit);
    EXPECT_TRUE(isDamaged([&] { contentOf(contentRecord({ stripRecord(1, manySegments) })); }));

    Json manyStrips = Json::array();
    Json half = Json::array();
    for (std::size_t i = 0; i < LineStrip::kMaxPointsPerStrip / LineStrip::kMaxPointsPerLine; ++i)
        half.push_back(atTheLimit);
    // Every strip holds as many full segments as fit within the strip limit. Strips are added
    // until their total passes kMaxDocumentPoints, so only the document-wide limit is exceeded.
    for (std::uint64_t points = 0; points <= DocumentReader::kMaxDocumentPoints; points += LineStrip::kMaxPointsPerStrip)
        manyStrips.push_back(stripRecord(1, half));
    EXPECT_TRUE(isDamaged([&] { contentOf(contentRecord(manyStrips)); }));
}

TEST_F(DocumentReaderTest, ElementNumbersMustLeaveRoomAndFitSixtyFourBits)
{
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    // The largest int64 is refused as damaged, and only smaller numbers are accepted, for both
    // strips and chartlets.
    EXPECT_NO_THROW(contentOf(contentRecord({ stripRecord(largest - 1, Json::array()) })));
    EXPECT_TRUE(isDamaged([&] { contentOf(contentRecord({ stripRecord(largest, Json::array()) })); }));
    EXPECT_TRUE(isDamaged([&] { contentOf(contentRecord(Json::array(), { chartletRecord(largest, "t") })); }));

    auto beyond = chartletRecord(1, "t");
    beyond["index"] = std::numeric_limits<std::uint64_t>::max();
    // Numbers that do not fit in int64 fail during decoding, before the damage checks run.
    EXPECT_THROW(contentOf(contentRecord(Json::array(), { beyond })), DecodingError) << "would wrap to -1";
    auto farCenter = chartletRecord(1, "t");
    farCenter["center"] = { std::numeric_limits<std::uint64_t>::max(), 0 };
    EXPECT_THROW(contentOf(contentRecord(Json::array(), { farCenter })), DecodingError);
    auto farSegment = segmentRecord(0, 0, 1, 1);
    // 2^63 is one past the int64 maximum.
    farSegment["end"] = { 0, std::uint64_t { 1 } << 63 };
    EXPECT_THROW(contentOf(contentRecord({ stripRecord(1, { farSegment }) })), DecodingError);
    auto hugeStripNumber = stripRecord(1, Json::array());
    hugeStripNumber["index"] = std::numeric_limits<std::uint64_t>::max();
    EXPECT_THROW(contentOf(contentRecord({ hugeStripNumber })), DecodingError);

    Json pictures = Json::array();
    // The inclusive bound gives kMaxChartlets + 1 chartlets, one more than allowed.
    for (std::size_t i = 0; i <= DocumentReader::kMaxChartlets; ++i)
        pictures.push_back(chartletRecord(static_cast<std::int64_t>(i), "t"));
    EXPECT_TRUE(isDamaged([&] { contentOf(contentRecord(Json::array(), pictures)); }));
}

TEST_F(DocumentReaderTest, TextureEntriesAreListedWithoutEnteringSubfoldersUpToALimit)
{
    writeFile(tempDir() / "textures" / ".hidden", std::string("x"));
    writeFile(tempDir() / "textures" / "stamp.png", std::string("x"));
    writeFile(tempDir() / "textures" / "inner" / "deep.png", std::string("x"));
    // Only the entries directly inside "textures" are listed: hidden files and the "inner" folder
    // are included, but "deep.png" inside it is not.
    auto entries = DocumentReader::textureEntries(tempDir());
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back(entry.filename().string());
    // Directory order is unspecified, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { ".hidden", "inner", "stamp.png" }));

    EXPECT_THROW(DocumentReader::textureEntries(tempDir() / "nowhere"), fs::filesystem_error);
    // Exactly kMaxTextureEntries entries are listed; the extra file added next makes the listing
    // damaged.
    for (std::size_t i = 0; i < DocumentReader::kMaxTextureEntries; ++i)
        writeFile(tempDir() / "many" / "textures" / std::to_string(i), std::string());
    EXPECT_EQ(DocumentReader::textureEntries(tempDir() / "many").size(), DocumentReader::kMaxTextureEntries);
    writeFile(tempDir() / "many" / "textures" / "one-more", std::string());
    EXPECT_TRUE(isDamaged([&] { DocumentReader::textureEntries(tempDir() / "many"); }));
}

TEST_F(DocumentReaderTest, ImageSizeIsReadFromThePngHeaderAlone)
{
    // A 6 by 3 image has 18 pixels.
    auto png = picturePng(6, 3);
    EXPECT_EQ(DocumentReader::imagePixels(png), 18u);
    // 24 bytes cover the 8-byte signature, the IHDR length and type, and the big-endian width and
    // height, which is all the size needs.
    png.resize(24);
    EXPECT_EQ(DocumentReader::imagePixels(png), 18u) << "the pixels are not needed";
    // Byte 16 is the top byte of the width, so the width becomes 0xff000006 and the product must
    // be computed without overflow.
    png[16] = 0xff;
    EXPECT_EQ(DocumentReader::imagePixels(png), std::uint64_t { 0xff000006 } * 3);
    // With 20 bytes the height is cut off, so no size is returned; data without a PNG signature
    // gives none either.
    EXPECT_FALSE(DocumentReader::imagePixels(std::vector<std::uint8_t>(png.begin(), png.begin() + 20)));
    std::string text = "GIF89a, not a PNG image at all";
    EXPECT_FALSE(DocumentReader::imagePixels(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
}

} // namespace
} // namespace documenttest
