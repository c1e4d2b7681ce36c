/*
 * Checks the document format types against their stored form: error cases and messages, bundle
 * information read from the program's information list, document headers, canvas content and
 * chartlet geometry. The bundle tests redirect the process-wide main bundle to a temp folder, and
 * the fixture puts the earlier resources directory back after each test. Decoding tests expect
 * DecodingError for records with wrong or missing keys. Round trips are checked by decoding an
 * encoded record and comparing the second encoding with the first.
 */
#include "platform/foundation/Bundle.h"
#include "tests/support/ProcessFixture.h"
#include "tests/whiteboard/documents/DocumentFixture.h"
#include "whiteboard/Brush/BundleInfo.h"
#include "whiteboard/Brush/CanvasContent.h"
#include "whiteboard/Brush/Chartlet.h"
#include "whiteboard/Brush/DecodingError.h"
#include "whiteboard/Brush/DocumentInfo.h"
#include "whiteboard/Brush/KPError.h"
#include "whiteboard/Brush/LineStrip.h"

#include <cmath>

namespace documenttest {
namespace {

using platform::Json;

// Each factory must map to its own case and to a fixed numeric code from 0 to 3, and all of them
// share one domain string.
TEST(KPErrorTest, CasesCarryTheirValueAndConvertToDomainAndCode)
{
    struct Case {
        KPError error;
        KPError::Case expected;
        int code;
    };
    const Case cases[] = {
        { KPError::fileNotExists("Info.plist"), KPError::Case::fileNotExists, 0 },
        { KPError::directoryNotEmpty("/tmp/board"), KPError::Case::directoryNotEmpty, 1 },
        { KPError::fileDamaged(), KPError::Case::fileDamaged, 2 },
        { KPError::simulatorUnsupported(), KPError::Case::simulatorUnsupported, 3 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.errorCase(), c.expected);
        EXPECT_EQ(c.error.code(), c.code);
        EXPECT_STREQ(c.error.domain(), "Sonvary.KPError");
    }
    auto missing = KPError::fileNotExists("Info.plist");
    EXPECT_EQ(missing.fileName(), "Info.plist");
    // The message is generic, so the file name is kept only in fileName() and never appears in
    // what().
    EXPECT_EQ(std::string(missing.what()).find("Info.plist"), std::string::npos) << "no user information";
    EXPECT_EQ(KPError::directoryNotEmpty("/tmp/board").location(), std::filesystem::path("/tmp/board"));

    // The catch takes std::exception, so this also checks that KPError can be caught through that
    // base and reports its domain and code 2.
    try {
        throw KPError::fileDamaged();
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "The operation couldn't be completed. (Sonvary.KPError error 2.)");
    }
}

class DocumentFormatTest : public testsupport::ProcessFixture {
protected:
    // Bundle::main() is shared by the whole process, so a redirected resources directory would
    // leak into later tests without this reset.
    void TearDown() override
    {
        platform::Bundle::main().setResourcesDirectory(m_resources);
        ProcessFixture::TearDown();
    }

    // Points the program's bundle at a folder whose only resource is this
    // information list.
    void useInfoList(const std::string& plist)
    {
        writeFile(tempDir() / "bundle" / "Info.plist", plist);
        platform::Bundle::main().setResourcesDirectory(tempDir() / "bundle");
    }

    // Wraps the given key and value lines in the property list XML envelope, so each test writes
    // only its own entries.
    static std::string infoList(const std::string& entries)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
               "<plist version=\"1.0\">\n<dict>\n"
            + entries + "</dict>\n</plist>\n";
    }

private:
    // Initialized when the fixture is constructed, before the test body can redirect the bundle,
    // so this holds the original directory.
    std::filesystem::path m_resources { platform::Bundle::main().resourcesDirectory() };
};

TEST_F(DocumentFormatTest, BundleInformationComesFromTheTopLevelOfTheInformationList)
{
    // The list includes a CFBundleName nested inside an array, an identifier inside an XML
    // comment, an escaped ampersand and a boolean entry. Only the top-level string values may be
    // used, with the entity decoded and the comment ignored.
    useInfoList(infoList("  <key>CFBundleURLTypes</key>\n  <array><dict><key>CFBundleName</key><string>nested</string></dict></array>\n"
                         "  <key>CFBundleName</key>\n  <string>Lesson &amp; Board</string>\n"
                         "  <!-- <key>CFBundleIdentifier</key><string>commented</string> -->\n"
                         "  <key>LSRequiresNativeExecution</key><true/>\n"
                         "  <key>CFBundleShortVersionString</key><string>2.3.1</string>\n"
                         "  <key>CFBundleIdentifier</key><string>org.example.lesson</string>\n"));
    EXPECT_EQ(readBundleInfo(platform::Bundle::main()), (BundleInfo { "Lesson & Board", "2.3.1", "org.example.lesson" }));

    // A default-constructed header takes its bundle information from the main bundle: app and
    // library are equal, the version is the bundle's short version, and all three counts start at
    // zero.
    DocumentInfo info;
    ASSERT_TRUE(info.library());
    EXPECT_EQ(info.version(), "2.3.1");
    EXPECT_EQ(info.app(), info.library());
    EXPECT_EQ(info.lines(), 0);
    EXPECT_EQ(info.chartlets(), 0);
    EXPECT_EQ(info.textures(), 0);
}

TEST_F(DocumentFormatTest, AHeaderOfAProgramWithoutFullInformationHasNoBundlesAndAnUnknownVersion)
{
    // This folder is never created, so reading fails with fileNotExists for "Info.plist" rather
    // than with a decoding error.
    platform::Bundle::main().setResourcesDirectory(tempDir() / "empty");
    try {
        readBundleInfo(platform::Bundle::main());
        FAIL() << "no information list";
    } catch (const KPError& error) {
        EXPECT_EQ(error, KPError::fileNotExists("Info.plist"));
    }

    // The short version string is missing, so decoding the bundle information fails. A default
    // header then falls back to no app, no library and the version "unknown".
    useInfoList(infoList("<key>CFBundleName</key><string>Lesson</string>"
                         "<key>CFBundleIdentifier</key><string>org.example.lesson</string>"));
    EXPECT_THROW(readBundleInfo(platform::Bundle::main()), DecodingError);
    DocumentInfo info;
    EXPECT_FALSE(info.app());
    EXPECT_FALSE(info.library());
    EXPECT_EQ(info.version(), "unknown");
}

TEST_F(DocumentFormatTest, NewHeadersGetFreshUpperCaseIdentifiersAndTheSharedOneStays)
{
    // 8-4-4-4-12 upper-case hexadecimal digits.
    auto isUuid = [](const std::string& text) {
        if (text.size() != 36)
            return false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // A well-formed identifier has 36 characters: 32 upper-case hex digits, plus hyphens
            // at 8, 13, 18 and 23.
            bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
            if (hyphen ? text[i] != '-' : std::string_view("0123456789ABCDEF").find(text[i]) == std::string_view::npos)
                return false;
        }
        return true;
    };
    DocumentInfo first;
    DocumentInfo second;
    ASSERT_TRUE(first.identifier() && second.identifier());
    EXPECT_TRUE(isUuid(*first.identifier())) << *first.identifier();
    // Every default header gets a new identifier, but one passed to the constructor is kept as
    // given.
    EXPECT_NE(first.identifier(), second.identifier());
    EXPECT_EQ(DocumentInfo(std::string("board")).identifier(), "board");

    const auto& shared = DocumentInfo::sharedDefaultInfo();
    // sharedDefaultInfo must return the same object on each call, not an equal copy.
    EXPECT_EQ(&shared, &DocumentInfo::sharedDefaultInfo());
    EXPECT_EQ(shared.identifier(), DocumentInfo::sharedDefaultInfo().identifier());
}

TEST_F(DocumentFormatTest, HeaderDecodingNeedsTheVersionAndTheThreeCounts)
{
    // Only the version and the three counts are required; identifier, app and library may be
    // absent.
    auto minimal = DocumentInfo::decoded(Json { { "version", "1.0" }, { "lines", 2 }, { "chartlets", 1 }, { "textures", 1 } });
    EXPECT_FALSE(minimal.identifier());
    EXPECT_FALSE(minimal.app());
    EXPECT_FALSE(minimal.library());
    EXPECT_EQ(minimal.chartlets(), 1);

    auto full = DocumentInfo::decoded(headerRecord(3));
    EXPECT_EQ(full.library(), (BundleInfo { "Lesson", "1.0", "org.example.lesson" }));
    EXPECT_EQ(DocumentInfo::decoded(full.encoded()).encoded(), full.encoded());
    auto nulls = headerRecord();
    // An explicit null is read the same as an absent key.
    nulls["library"] = nullptr;
    nulls["identifier"] = nullptr;
    EXPECT_FALSE(DocumentInfo::decoded(nulls).library());

    auto textLines = headerRecord();
    textLines["lines"] = "3";
    auto noTextures = headerRecord();
    noTextures.erase("textures");
    auto badLibrary = headerRecord();
    badLibrary["library"].erase("identifier");
    auto hugeCount = headerRecord();
    // A count of 2^64-1 cannot be held, so it must be rejected instead of wrapping. The loop also
    // rejects a text count, a missing count, a library missing a key and a top-level array.
    hugeCount["lines"] = std::numeric_limits<std::uint64_t>::max();
    for (const auto& record : { textLines, noTextures, badLibrary, hugeCount, Json::array() })
        EXPECT_THROW(DocumentInfo::decoded(record), DecodingError) << record;

    DocumentInfo unnamed = DocumentInfo::decoded(Json { { "version", "1.0" }, { "lines", 0 }, { "chartlets", 0 }, { "textures", 0 } });
    auto written = unnamed.encoded();
    // Absent optional fields are left out of the encoding rather than written as null.
    EXPECT_FALSE(written.contains("identifier"));
    EXPECT_FALSE(written.contains("library"));
    EXPECT_FALSE(written.contains("app"));
    EXPECT_EQ(written["lines"], 0);
}

TEST_F(DocumentFormatTest, ContentSizeIsTwoPlainNumbersAndOptional)
{
    auto record = contentRecord();
    // With no size key, both the decoded size and the re-encoded record lack a size; an explicit
    // null behaves the same.
    EXPECT_FALSE(CanvasContent::decoded(record).size);
    EXPECT_FALSE(CanvasContent::decoded(record).encoded().contains("size"));
    record["size"] = nullptr;
    EXPECT_FALSE(CanvasContent::decoded(record).size);
    record["size"] = { 800, 600.5 };
    auto content = CanvasContent::decoded(record);
    EXPECT_EQ(content.size, (platform::Size { 800, 600.5 }));
    // The integer 800 comes back as 800.0, so an encoded size is always a pair of floating-point
    // numbers.
    EXPECT_EQ(content.encoded()["size"], (Json { 800.0, 600.5 }));

    // A size needs exactly two numbers; a single number, a text value and two strings all fail.
    for (const Json& bad : { Json { 800 }, Json("800x600"), Json { "800", "600" } }) {
        record["size"] = bad;
        EXPECT_THROW(CanvasContent::decoded(record), DecodingError) << bad;
    }
    // Both lists are required, and lineStrips must be an array rather than an object.
    EXPECT_THROW(CanvasContent::decoded(Json { { "lineStrips", Json::array() } }), DecodingError);
    EXPECT_THROW(CanvasContent::decoded(Json { { "lineStrips", Json::object() }, { "chartlets", Json::array() } }), DecodingError);
}

TEST_F(DocumentFormatTest, ContentKeepsStripsAndChartletsInFileOrder)
{
    // The indices are deliberately out of order (2 then 1, 5 then 4) to show that decoding keeps
    // file order and does not sort by index.
    auto record = contentRecord({ stripRecord(2, { segmentRecord(1, 2, 3, 4) }), stripRecord(1, Json::array(), "ff00ff00", "marker") },
        { chartletRecord(5, "a.png"), chartletRecord(4, "b") });
    auto content = CanvasContent::decoded(record);
    ASSERT_EQ(content.lineStrips.size(), 2u);
    ASSERT_EQ(content.chartlets.size(), 2u);
    EXPECT_EQ(content.lineStrips[0]->index(), 2);
    EXPECT_EQ(content.lineStrips[1]->brushName(), "marker");
    EXPECT_EQ(content.chartlets[0]->textureID(), "a.png");
    EXPECT_EQ(content.chartlets[1]->index(), 4);
    EXPECT_EQ(CanvasContent::decoded(content.encoded()).encoded(), content.encoded());
}

TEST_F(DocumentFormatTest, ChartletPointsAndSizesAreReadFromTenths)
{
    struct Case {
        Json center;
        platform::Point expected;
    };
    // Centers are read in tenths: {125, -38} becomes (12.5, -3.8). An empty array gives the
    // origin, a single value is used for both axes, and with three values x comes from the first
    // and y from the last.
    const Case cases[] = {
        { Json { 125, -38 }, { 12.5, -3.8 } },
        { Json::array(), { 0, 0 } },
        { Json { 15 }, { 1.5, 1.5 } },
        { Json { 10, 20, 30 }, { 1, 3 } },
    };
    for (const auto& c : cases) {
        auto record = chartletRecord(3, "t");
        record["center"] = c.center;
        auto chartlet = Chartlet::decoded(record);
        EXPECT_DOUBLE_EQ(chartlet->center().x, c.expected.x) << c.center;
        EXPECT_DOUBLE_EQ(chartlet->center().y, c.expected.y) << c.center;
    }
    // Coordinates must be whole numbers: 1.5, a text value and a nested array all fail to decode.
    for (const Json& bad : { Json { 1.5, 2 }, Json("1,2"), Json { Json::array() } }) {
        auto record = chartletRecord(3, "t");
        record["center"] = bad;
        EXPECT_THROW(Chartlet::decoded(record), DecodingError) << bad;
    }
}

TEST_F(DocumentFormatTest, ChartletRecordsNeedTheirKeysButNotTheAngle)
{
    // Geometry is in tenths, so center {500, 250} becomes (50, 25) and size {200, 100} becomes
    // (20, 10). A decoded chartlet has no angle and no canvas.
    auto chartlet = Chartlet::decoded(Json { { "index", 3 }, { "center", { 500, 250 } }, { "size", { 200, 100 } }, { "texture", "stamp.png" } });
    EXPECT_EQ(chartlet->index(), 3);
    EXPECT_EQ(chartlet->center(), (platform::Point { 50, 25 }));
    EXPECT_EQ(chartlet->size(), (platform::Size { 20, 10 }));
    EXPECT_EQ(chartlet->textureID(), "stamp.png");
    EXPECT_FALSE(chartlet->angle());
    EXPECT_FALSE(chartlet->canvas());
    EXPECT_FALSE(chartlet->encoded().contains("angle"));

    auto record = chartletRecord(1, "t");
    // Unlike index, an angle of the wrong type is ignored rather than rejected. A numeric angle is
    // kept and written back unchanged.
    record["angle"] = "x";
    EXPECT_FALSE(Chartlet::decoded(record)->angle());
    record["angle"] = 1.25;
    EXPECT_EQ(Chartlet::decoded(record)->angle(), 1.25);
    EXPECT_EQ(Chartlet::decoded(record)->encoded()["angle"], 1.25);

    // Each of the four keys is required on its own; removing any one of them fails the decode.
    for (const char* key : { "index", "center", "size", "texture" }) {
        auto missing = chartletRecord(1, "t");
        missing.erase(key);
        EXPECT_THROW(Chartlet::decoded(missing), DecodingError) << key;
    }
    auto textIndex = chartletRecord(1, "t");
    textIndex["index"] = "1";
    EXPECT_THROW(Chartlet::decoded(textIndex), DecodingError);
}

TEST_F(DocumentFormatTest, ChartletGeometryIsWrittenInTenthsCutTowardZero)
{
    auto chartlet = Chartlet::decoded(chartletRecord(7, "t"));
    // Encoding multiplies by ten and truncates toward zero: 12.37 gives 123, -3.99 gives -39 (from
    // -39.9), 0.05 gives 0 and 1000 gives 10000.
    chartlet->setCenter({ 12.37, -3.99 });
    chartlet->setSize({ 0.05, 1e3 });
    auto record = chartlet->encoded();
    EXPECT_EQ(record["center"], (Json { 123, -39 }));
    EXPECT_EQ(record["size"], (Json { 0, 10000 }));
    EXPECT_EQ(record["index"], 7);
    EXPECT_EQ(record["texture"], "t");

    // NaN has no tenths value, so the encode must throw domain_error instead of writing a number.
    chartlet->setCenter({ std::nan(""), 0 });
    EXPECT_THROW(chartlet->encoded(), std::domain_error) << "a value that cannot be saved fails the save";
}

} // namespace
} // namespace documenttest
