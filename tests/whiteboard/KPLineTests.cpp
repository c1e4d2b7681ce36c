/*
 * Tests for KPLine and KPColor: segment length and angle, the JSON record that stores coordinates
 * and sizes as integer tenths cut toward zero, and which keys decoding requires. They also cover
 * the colour text, eight hex digits in alpha, red, green, blue order. Values that cannot be held
 * as integer tenths make encoding throw std::domain_error. Decoding throws DecodingError when a
 * required key is missing or has the wrong type, but it tolerates a colour it cannot read.
 */
#include "tests/support/ProcessFixture.h"
#include "whiteboard/Brush/DecodingError.h"
#include "whiteboard/Brush/KPLine.h"

#include <cmath>
#include <numbers>

namespace {

using platform::Json;
using platform::Point;

TEST(KPLineTest, LengthAndAngle)
{
    EXPECT_EQ((KPLine { { 0, 0 }, { 3, 4 }, 1, 1, {} }).segmentLength(), 5);
    // Angles turn negative for a segment running down the screen, where y grows downward: (1,1) to
    // (2,2) gives -pi/4, and straight down by 2 gives -pi/2.
    EXPECT_NEAR((KPLine { { 1, 1 }, { 2, 2 }, 1, 1, {} }).segmentAngle(), -std::numbers::pi / 4, 1e-6);
    EXPECT_NEAR((KPLine { { 0, 0 }, { 0, 2 }, 1, 1, {} }).segmentAngle(), -std::numbers::pi / 2, 1e-6);
}

TEST(KPLineTest, SavedRecordKeepsTenthsCutTowardZeroAndColourOnlyWhenThere)
{
    KPLine line { { 12.37, -1.25 }, { 3, 4.06 }, 4.55, 1, {} };
    Json record = line.encoded();
    // 12.37 becomes 123 and -1.25 becomes -12, not -13, because tenths are cut toward zero. The
    // size 4.55 becomes 45 and the step 1 becomes 10. No "color" key is written while the line has
    // no colour.
    EXPECT_EQ(record, Json::parse(R"({"begin": [123, -12], "end": [30, 40], "size": 45, "step": 10})"));
    KPLine back = KPLine::decoded(record);
    EXPECT_EQ(back.begin, (Point { 12.3, -1.2 }));
    EXPECT_EQ(back.pointSize, 4.5);
    EXPECT_FALSE(back.color);

    line.color = KPColor(1, 0, 0, 1);
    EXPECT_EQ(line.encoded()["color"], "ffff0000");
    EXPECT_EQ(KPLine::decoded(line.encoded()).color, KPColor(1, 0, 0, 1));
}

TEST(KPLineTest, DecodingNeedsItsFourKeysButToleratesABadColour)
{
    // A one-element list fills both coordinates and an empty list gives the origin. The colour 5
    // is not text, yet decoding still succeeds and leaves the colour unset.
    Json good = Json::parse(R"({"begin": [7], "end": [], "size": 20, "step": 10, "color": 5})");
    KPLine line = KPLine::decoded(good);
    EXPECT_EQ(line.begin, (Point { 0.7, 0.7 }));
    EXPECT_EQ(line.end, (Point { 0, 0 }));
    EXPECT_FALSE(line.color);
    for (const char* key : { "begin", "end", "size", "step" }) {
        Json missing = good;
        missing.erase(key);
        EXPECT_THROW(KPLine::decoded(missing), DecodingError) << key;
        Json wrong = good;
        wrong[key] = "12";
        EXPECT_THROW(KPLine::decoded(wrong), DecodingError) << key;
    }
    // 1.5 is not a whole number of tenths, so this record is rejected.
    EXPECT_THROW(KPLine::decoded(Json::parse(R"({"begin": [1.5], "end": [], "size": 1, "step": 1})")), DecodingError);
}

TEST(KPLineTest, UnsavableValuesFailTheSave)
{
    KPLine line { { std::nan(""), 0 }, { 0, 0 }, 1, 1, {} };
    EXPECT_THROW(line.encoded(), std::domain_error);
    // Ten times 1e30 cannot fit the integer tenths, so the save throws.
    KPLine huge { { 0, 0 }, { 0, 0 }, 1e30, 1, {} };
    EXPECT_THROW(huge.encoded(), std::domain_error);
}

TEST(KPColorTest, TextIsAlphaRedGreenBlueCutTowardZero)
{
    EXPECT_EQ(KPColor(1, 0, 0, 1).encoded(), "ffff0000");
    EXPECT_EQ(KPColor(1, 1, 1, 1).encoded(), "ffffffff");
    // Each channel is scaled to 255 and cut toward zero, so alpha 0.5 gives 127.5, cut to 127, hex
    // 7f.
    EXPECT_EQ(KPColor(0, 0, 0, 0.5f).encoded(), "7f000000");
    EXPECT_EQ(KPColor::decoded("ffff0000"), KPColor(1, 0, 0, 1));
    // Text that does not parse decodes with every channel at zero. Leading spaces and a 0x prefix
    // are accepted, and the leading byte 0x80 becomes alpha 128/255.
    EXPECT_EQ(KPColor::decoded("zz"), KPColor(0, 0, 0, 0));
    EXPECT_EQ(KPColor::decoded("  0x80ff0000"), KPColor(1, 0, 0, 128 / 255.0f));
    EXPECT_EQ(KPColor::decoded("123456789abc"), KPColor(1, 1, 1, 1)) << "too many digits saturate";
    EXPECT_THROW(KPColor(std::nanf(""), 0, 0, 1).encoded(), std::domain_error);

    // A round trip loses less than 1/255 per channel and never rounds up.
    KPColor original(0.3f, 0.6f, 0.9f, 0.7f);
    KPColor back = KPColor::decoded(original.encoded());
    for (auto [a, b] : { std::pair { original.red, back.red }, { original.green, back.green },
             { original.blue, back.blue }, { original.alpha, back.alpha } }) {
        EXPECT_LE(b, a);
        EXPECT_LT(a - b, 1 / 255.0f);
    }
}

TEST(KPColorTest, DrawingColourMultipliesAlphaByOpacity)
{
    // Opacity 0.5 multiplies the colour's alpha of 1 down to 0.5.
    EXPECT_EQ(drawingColor(platform::Color::rgb(0.2, 0.4, 0.6), 0.5), KPColor(0.2f, 0.4f, 0.6f, 0.5f));
    EXPECT_EQ(KPColor::black(), KPColor(0, 0, 0, 1));
    EXPECT_EQ(KPColor::white().asVector(), (platform::gpu::Float4 { 1, 1, 1, 1 }));
}

} // namespace
