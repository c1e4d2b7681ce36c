/*
 * Unit tests pin down the plain helpers of the utility layer: paging a list, reading class time
 * differences, parsing JSON objects, fitting a remote canvas, choosing a language code from the
 * locale, clock and padding text, media user IDs, device items and a weak-reference forwarding
 * proxy. Each test runs under the process fixture, whose log() is read to check both that failures
 * are logged and that quiet paths write nothing. The only state the tests share is the LC_ALL
 * environment variable, which the locale test saves and restores.
 */
#include "services/util/AgoraRtcDeviceInfo.h"
#include "services/util/DictionaryExtra.h"
#include "services/util/MediaUserID.h"
#include "services/util/StringExtension.h"
#include "services/util/ZRTools.h"
#include "services/util/ZRWeakObject.h"
#include "tests/support/ProcessFixture.h"

#include <cstdlib>
#include <gtest/gtest.h>

using platform::Json;

namespace {

using UtilityTest = testsupport::ProcessFixture;

TEST_F(UtilityTest, PagesAreCutInOrderAndASizeBelowOneCountsAsOne)
{
    std::vector<int> seven { 1, 2, 3, 4, 5, 6, 7 };
    // Seven items in pages of three leave a last page holding only the remainder, 7.
    EXPECT_EQ(ZRTools::arraySort(seven, 3), (std::vector<std::vector<int>> { { 1, 2, 3 }, { 4, 5, 6 }, { 7 } }));
    // Six items fill exactly two pages, so no empty trailing page is added.
    EXPECT_EQ(ZRTools::arraySort(std::vector<int>(seven.begin(), seven.end() - 1), 3).size(), 2u);
    EXPECT_TRUE(ZRTools::arraySort(std::vector<int> {}, 3).empty());
    EXPECT_EQ(ZRTools::arraySort(seven, 100).size(), 1u);
    // A size of 0 or -4 behaves as a size of 1, giving one page per item.
    for (std::int64_t size : { 0, -4 })
        EXPECT_EQ(ZRTools::arraySort(std::vector<int> { 1, 2 }, size), (std::vector<std::vector<int>> { { 1 }, { 2 } }));
}

TEST_F(UtilityTest, ClassTimeDifferenceReadsLeadingNumbers)
{
    EXPECT_EQ(ZRTools::computationsClassTimeDifference("1000", "940"), -60);
    // The result is the second value minus the first, and only leading digits are read: "1090s"
    // reads as 1090, and 1090 - 1000 = 90.
    EXPECT_EQ(ZRTools::computationsClassTimeDifference("1000", "1090s"), 90);
    // A missing first value with a second that has no leading digits yields 0.
    EXPECT_EQ(ZRTools::computationsClassTimeDifference(std::nullopt, "abc"), 0);
}

TEST_F(UtilityTest, JsonTextGivesObjectsOnly)
{
    EXPECT_EQ(ZRTools::dictionaryWithJsonString(R"({"action":"startShareScreen"})"), (Json { { "action", "startShareScreen" } }));
    EXPECT_EQ(ZRTools::dictionaryWithJsonString(std::nullopt), std::nullopt);
    // Checked before the bad inputs run, so it proves that an absent string returns nothing
    // without writing the failure line.
    EXPECT_FALSE(log().contains("json解析失败"));
    EXPECT_EQ(ZRTools::dictionaryWithJsonString("{broken"), std::nullopt);
    // Valid JSON that is not an object, such as an array, is refused like broken text and is also
    // logged.
    EXPECT_EQ(ZRTools::dictionaryWithJsonString("[1]"), std::nullopt);
    EXPECT_TRUE(log().contains("json解析失败"));
}

TEST_F(UtilityTest, RemoteCanvasKeepsTheRemoteAspectAndTheLocalShorterSide)
{
    using platform::Size;
    EXPECT_EQ(ZRTools::calculateRemoteCanvasSize({ 640, 480 }, { 640, 480 }), (Size { 640, 480 }));
    // A 1600 by 900 remote on a 1000 by 800 local: the local shorter side, 800, becomes the
    // height, and the width keeps the 16:9 shape, about 1422.
    EXPECT_EQ(ZRTools::calculateRemoteCanvasSize({ 1600, 900 }, { 1000, 800 }), (Size { 800.0 * 1600 / 900, 800 }));
    // A portrait 400 by 800 remote: the local shorter side, 600, becomes the width, and the height
    // doubles it to 1200.
    EXPECT_EQ(ZRTools::calculateRemoteCanvasSize({ 400, 800 }, { 600, 900 }), (Size { 600, 1200 }));
    // A zero remote size falls back to the local size unchanged.
    EXPECT_EQ(ZRTools::calculateRemoteCanvasSize({ 0, 0 }, { 600, 900 }), (Size { 600, 900 }));
}

TEST_F(UtilityTest, LanguageCodeFollowsTheLocale)
{
    // LC_ALL is copied before the loop so that the test leaves the process environment as it found
    // it.
    const char* saved = std::getenv("LC_ALL");
    std::string restore = saved ? saved : "";
    // Both Chinese locales map to "cn"; every other locale tried, plain C included, maps to "us".
    for (auto [locale, code] : { std::pair { "zh_TW.UTF-8", "cn" }, { "zh_CN.UTF-8", "cn" }, { "en_US.UTF-8", "us" }, { "C", "us" } }) {
        ::setenv("LC_ALL", locale, 1);
        EXPECT_EQ(ZRTools::getCurrentSystemLanguage(), code) << locale;
    }
    EXPECT_TRUE(log().contains("current Language == Chinese"));
    EXPECT_TRUE(log().contains("current Language == English"));
    if (saved)
        ::setenv("LC_ALL", restore.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
}

TEST_F(UtilityTest, ClockTextKeepsSignsAndGrowsPastTwoDigitHours)
{
    // Hours are not capped at two digits, so 360000 s prints as 100 hours; -65 s splits by
    // truncating division into -1 minute and -5 seconds, and each part is printed with its own
    // sign.
    const std::pair<std::int64_t, const char*> cases[] = {
        { 0, "00:00:00" }, { 59, "00:00:59" }, { 3599, "00:59:59" }, { 3661, "01:01:01" },
        { 360000, "100:00:00" }, { -5, "00:00:-5" }, { -65, "00:-1:-5" },
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(stringWithTimeToHHmmss(seconds), text) << seconds;
}

TEST_F(UtilityTest, PaddingCountsCharactersAndTrimKeepsLineBreaks)
{
    EXPECT_EQ(stringByPaddingLeftWithString("7", "0", 2), "07");
    EXPECT_EQ(stringByPaddingLeftWithString("123", "0", 2), "123");
    // Width counts characters, not bytes: the two characters gain one "*" to reach three.
    EXPECT_EQ(stringByPaddingRightWithString("老师", "*", 3), "老师*");
    // Trim removes spaces and tabs at both ends but keeps the newline.
    EXPECT_EQ(trim(" \t name\n \t"), "name\n");
}

TEST_F(UtilityTest, DictionaryTextHasOnlyTextValues)
{
    auto text = dictionaryToJson({ { "a", 1 }, { "b", "x" }, { "c", Json::array({ 1 }) } });
    ASSERT_TRUE(text);
    // Every value becomes text: the number 1 turns into "1" and the array into its JSON text
    // "[1]".
    EXPECT_EQ(Json::parse(*text), (Json { { "a", "1" }, { "b", "x" }, { "c", "[1]" } }));
    // Input that is not an object gives no text.
    EXPECT_EQ(dictionaryToJson(Json::array()), std::nullopt);
}

TEST_F(UtilityTest, MediaUserIdsStayDistinctAboveTheSignedRange)
{
    // IDs are read as unsigned 32-bit values: text past 4294967295 clamps to that maximum, and
    // negative or non-numeric text gives 0.
    const std::pair<const char*, std::uint32_t> cases[] = {
        { "42", 42 }, { "2147483648", 2147483648u }, { "3000000001", 3000000001u },
        { "4294967295", 4294967295u }, { "4294967296", 4294967295u }, { "-3", 0 }, { "abc", 0 },
    };
    for (const auto& [text, uid] : cases)
        EXPECT_EQ(mediaUserIDFromText(text), uid) << text;
    EXPECT_EQ(mediaUserIDText(3000000001u), "3000000001");
}

TEST_F(UtilityTest, DeviceItemFlagsStartEnabledUnchosenAndMirrored)
{
    AgoraRtcDeviceInfo item;
    EXPECT_TRUE(item.enable);
    EXPECT_FALSE(item.state);
    EXPECT_TRUE(item.mirror);
}

TEST_F(UtilityTest, SameDeviceMeansSameTypeAndIdWhateverTheFlags)
{
    // isSameDevice compares only type and deviceId, while == also compares the flags and the name,
    // so the listed copy matches the device in use but is not equal to it.
    AgoraRtcDeviceInfo inUse { .type = 1, .deviceId = "mic-1", .deviceName = "Built-in" };
    AgoraRtcDeviceInfo listed = inUse;
    listed.state = true;
    listed.deviceName = "Built-in (default)";
    EXPECT_TRUE(listed.isSameDevice(inUse));
    EXPECT_NE(listed, inUse);

    AgoraRtcDeviceInfo otherType = inUse;
    otherType.type = 0;
    AgoraRtcDeviceInfo otherId = inUse;
    otherId.deviceId = "mic-2";
    EXPECT_FALSE(otherType.isSameDevice(inUse));
    EXPECT_FALSE(otherId.isSameDevice(inUse));
}

// Test target whose calls field counts how many forwarded bump calls reached it.
struct Target {
    int value { 7 };
    int calls { 0 };
    int read() const { return value; }
    void bump() { ++calls; }
};

TEST_F(UtilityTest, WeakObjectForwardsOnlyWhileTheTargetLives)
{
    auto target = std::make_shared<Target>();
    auto proxy = ZRWeakObject<Target>::proxyWeakObject(target);
    // action returns a callable that forwards bump through the proxy each time it runs, so it adds
    // to the count together with the direct forward below.
    auto tick = proxy->action(&Target::bump);
    EXPECT_EQ(proxy->forward(&Target::read), 7);
    tick();
    proxy->forward(&Target::bump);
    EXPECT_EQ(target->calls, 2);
    EXPECT_EQ(*proxy, ZRWeakObject<Target>(target));

    target.reset();
    EXPECT_EQ(proxy->weakObject(), nullptr);
    // Once the target is released, forward returns a value-initialised int, 0, instead of calling
    // read.
    EXPECT_EQ(proxy->forward(&Target::read), 0);
    tick(); // does nothing
    // Equality needs a live target on both sides, so a proxy compared with itself is unequal.
    EXPECT_FALSE(*proxy == *proxy) << "a proxy of a gone target equals nothing";
}

} // namespace
