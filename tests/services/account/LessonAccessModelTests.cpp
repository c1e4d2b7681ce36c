/*
 * Checks how QVClassDataModel::fromJson maps a lesson-access object onto typed fields, and how
 * QVVideoEncoderConfiguration::numbers reads its encoder texts as numbers. The first test feeds
 * one object whose values are of mismatched or borderline types and checks the coercion each field
 * applies. The second test runs a table of texts through all four numeric readers at once.
 */
#include "services/api/models/QVClassDataModel.h"

#include <gtest/gtest.h>

using platform::Json;

namespace {

TEST(LessonAccessModel, MapsByPropertyNameWithTypedFields)
{
    auto model = QVClassDataModel::fromJson({
        { "channel_name", 12345 },          // a number for a text field keeps its decimal text
        { "channel_key", nullptr },         // null leaves the field unset
        { "play_volume", "90 loud" },       // a numeric text for an integer field
        { "record_volume", 5000000000LL },  // integers are 64-bit
        { "start_time", "1700000000" },
        { "unknown", "ignored" },
        { "user_list", Json::array({ { { "uid", 7 }, { "name", "Ann" }, { "type", "1" }, { "joined", true }, { "screen_sharing", 1 } }, 3, nullptr }) },
        { "videoEncoderConfiguration", { { "vec_frameRate", 15 }, { "vec_mirrorMode", "0" } } },
    });
    EXPECT_EQ(model.channel_name, "12345");
    EXPECT_EQ(model.channel_key, std::nullopt);
    EXPECT_EQ(model.play_volume, 90);
    EXPECT_EQ(model.record_volume, 5000000000LL);
    // audio_profile is absent from the input, so it reads as zero rather than as unset.
    EXPECT_EQ(model.audio_profile, 0);
    EXPECT_EQ(model.start_time, "1700000000");
    ASSERT_EQ(model.user_list.size(), 1u) << "entries that are not objects are left out";
    EXPECT_EQ(model.user_list[0].uid, "7");
    EXPECT_EQ(model.user_list[0].name, "Ann");
    EXPECT_EQ(model.user_list[0].type, "1");
    // Values in a user entry are read as text, so the boolean true becomes "1" and the number 1
    // becomes "1".
    EXPECT_EQ(model.user_list[0].joined, "1");
    EXPECT_EQ(model.user_list[0].screen_sharing, "1");
    ASSERT_TRUE(model.videoEncoderConfiguration);
    EXPECT_EQ(model.videoEncoderConfiguration->vec_frameRate, "15");
    EXPECT_EQ(model.videoEncoderConfiguration->vec_mirrorMode, "0");

    // A non-object encoder configuration leaves the field unset, and a non-array user list leaves
    // the list empty. Neither case makes the rest of the object fail to parse.
    auto malformed = QVClassDataModel::fromJson({ { "videoEncoderConfiguration", "640x480" }, { "user_list", "x" } });
    EXPECT_FALSE(malformed.videoEncoderConfiguration);
    EXPECT_TRUE(malformed.user_list.empty());
}

TEST(LessonAccessModel, EncoderTextsReadAsTheirLeadingNumbers)
{
    struct Case {
        std::optional<std::string> text;
        std::int64_t integer;
        double dimension;
    };
    // Each text fills all four fields. The integers take the leading number after optional spaces
    // and a sign, so "360.5" gives 360 while the dimensions keep 360.5. A text without a leading
    // number, or no text at all, gives zero.
    const Case cases[] = {
        { "640", 640, 640 },
        { "640abc", 640, 640 },
        { " -12", -12, -12 },
        { "abc", 0, 0 },
        { std::nullopt, 0, 0 },
        { "360.5", 360, 360.5 },
    };
    for (const auto& c : cases) {
        QVVideoEncoderConfiguration configuration;
        configuration.vec_bitrate = configuration.vec_orientationMode = c.text;
        configuration.vec_dimensions_width = configuration.vec_dimensions_height = c.text;
        auto numbers = configuration.numbers();
        EXPECT_EQ(numbers.bitrate, c.integer) << c.text.value_or("(none)");
        EXPECT_EQ(numbers.orientationMode, c.integer);
        EXPECT_DOUBLE_EQ(numbers.width, c.dimension);
        EXPECT_DOUBLE_EQ(numbers.height, c.dimension);
    }
}

} // namespace
