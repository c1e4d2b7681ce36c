/*
 * Tests the info bar of a user tile: the teacher badge, the microphone button, the network-quality
 * dot, and the layout in tile and list-row forms. Tiles come from TileFixture::makeTile, and the
 * badge depends on shared room state and the process locale. The fixture therefore saves LANG once
 * and restores or unsets it in TearDown, so later tests see the original language.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "services/realtime/RoomNotificationNames.h"
#include "services/roomstate/CROperationManager.h"
#include "shell/widgets/KWLabel.h"
#include "shell/widgets/ZRBaseButton.h"
#include "tests/rooms/classroom/TileFixture.h"

#include <cstdlib>

namespace {

class CRUserInfoViewTest : public TileFixture {
protected:
    void TearDown() override
    {
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        if (m_lang)
            setenv("LANG", m_lang->c_str(), 1);
        else
            unsetenv("LANG");
        TileFixture::TearDown();
    }
    void systemLanguage(const char* locale)
    {
        // LANG is saved only on the first change, so the value restored is the one from before the
        // test and not an earlier case's.
        if (!m_saved) {
            m_saved = true;
            if (const char* lang = std::getenv("LANG"))
                m_lang = lang;
        }
        // LC_ALL and LC_MESSAGES take precedence over LANG in POSIX locale lookup, so they are
        // cleared for LANG to decide the language.
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", locale, 1);
    }
    // Returns `part`'s bounds in the info bar's coordinates, after a layout pass so the frames are
    // current.
    platform::Rect rectIn(const std::shared_ptr<platform::View>& part, const std::shared_ptr<CRUserInfoView>& bar)
    {
        window->layoutIfNeeded();
        return part->convertRectToView(part->bounds(), bar.get());
    }

private:
    bool m_saved { false };
    std::optional<std::string> m_lang;
};

TEST_F(CRUserInfoViewTest, TheTeacherBadgeByPlaceLanguageAndShare)
{
    auto state = CROperationManager::shareManager();
    struct Case {
        const char* user;
        const char* locale;
        std::int64_t ybType;
        std::int64_t classStatus;
        bool lecturer;
        bool shown;
        std::string image;
        platform::Size size;
    } cases[] = {
        { "2002", "en_US.UTF-8", 1, 1, false, false, "", {} },
        { "1001", "en_US.UTF-8", 1, 1, false, true, "teacher_small_en_icon", { 42, 18 } },
        { "1001", "zh_CN.UTF-8", 1, 1, false, true, "teacher_small_cn_icon", { 42, 18 } },
        { "1001", "zh_CN.UTF-8", 1, 1, true, true, "teacher_big_cn_icon", { 64, 28 } },
        { "1001", "en_US.UTF-8", 1, 1, true, true, "teacher_big_en_icon", { 64, 28 } },
        { "1001", "en_US.UTF-8", 2, 1, false, true, "teache_en_icon", { 48, 22 } },
        { "1001", "zh_CN.UTF-8", 2, 1, true, true, "teache_cn_icon", { 48, 22 } },
        { "1001", "en_US.UTF-8", 1, 2, false, true, "", {} }, // during a share: shown but empty
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.locale + " " + std::to_string(c.ybType));
        systemLanguage(c.locale);
        state->setYbType(c.ybType);
        // The tile is built while class status is 1. Status is changed only afterwards, before the
        // badge is refreshed explicitly.
        state->setClassStatusType(1);
        auto tile = makeTile(c.user, { 0, 0, 400, 300 });
        tile->setIsLecturer(c.lecturer);
        state->setClassStatusType(c.classStatus);
        tile->infoView()->updateTipsImage();
        auto badge = tile->infoView()->tipsImageView();
        EXPECT_EQ(!badge->isHidden(), c.shown);
        if (!c.shown)
            continue;
        EXPECT_EQ(badge->image() ? badge->image()->name() : "", c.image);
        if (!c.image.empty()) {
            EXPECT_EQ(rectIn(badge, tile->infoView()), (platform::Rect { { 0, 0 }, c.size }));
        }
    }
    // Without a known teacher nobody wears the badge.
    QVSecretKeyManager::shareManager()->setTeacher_id(std::nullopt);
    auto tile = makeTile("2002");
    // With no teacher id and no current user id, the badge is hidden.
    tile->infoView()->setCurrentUserID(std::nullopt);
    tile->infoView()->updateTipsImage();
    EXPECT_TRUE(tile->infoView()->tipsImageView()->isHidden());
}

TEST_F(CRUserInfoViewTest, OnlyTheTeacherPressingSomeoneElsesMicrophoneAsksTheRoom)
{
    std::vector<platform::NotificationInfo> posted;
    platform::NotificationCenter::defaultCenter().addObserver(this, RoomNotificationNames::UserStreamClickMute,
        [&](const platform::Notification& n) { posted.push_back(n.info); });
    auto own = makeTile("1001", { 0, 0, 200, 112 });
    auto student = makeTile("2002", { 210, 0, 200, 112 });
    window->layoutIfNeeded();

    student->setIsMuteAudio(true);
    // A press on the student's button posts status "1" while the tile is marked muted and "0" when
    // not. The press on the local user's own button posts nothing.
    driver->click(*student->infoView()->voiceButton());
    student->setIsMuteAudio(false);
    driver->click(*student->infoView()->voiceButton());
    driver->click(*own->infoView()->voiceButton());
    EXPECT_EQ(posted,
        (std::vector<platform::NotificationInfo> {
            { { "userID", "2002" }, { "status", "1" } }, { { "userID", "2002" }, { "status", "0" } } }));
    // The button's look waits for the participant's state to come back.
    EXPECT_EQ(student->infoView()->voiceButton()->image()->name(), "no_mute_status");

    posted.clear();
    for (const char* identity : { "0", "3" }) {
        // With either saved identity "0" or "3", pressing a student's microphone posts nothing.
        QVAccount::saveUserIdentity(std::string(identity));
        driver->click(*student->infoView()->voiceButton());
    }
    EXPECT_TRUE(posted.empty());
}

TEST_F(CRUserInfoViewTest, NetworkQualityPicksItsDotAndIgnoresUnknownValues)
{
    auto tile = makeTile("2002");
    auto info = tile->infoView();
    EXPECT_EQ(info->statusImageView()->image()->name(), "icon_gray");
    // Indexed by quality: 0 and 6 are grey, 1 is green, 2–3 are yellow and 4–5 are red.
    const char* expected[] = { "icon_gray", "icon_green", "icon_yellow", "icon_yellow", "icon_red", "icon_red", "icon_gray" };
    for (int quality = 0; quality <= 6; ++quality) {
        info->setNetworkQuality(quality);
        EXPECT_EQ(info->statusImageView()->image()->name(), expected[quality]) << quality;
        EXPECT_EQ(info->networkQuality(), quality);
    }
    info->setNetworkQuality(4);
    // Values outside 0–6 are ignored entirely: both the image and the stored quality stay at 4.
    info->setNetworkQuality(7);
    info->setNetworkQuality(-1);
    EXPECT_EQ(info->statusImageView()->image()->name(), "icon_red");
    EXPECT_EQ(info->networkQuality(), 4);
}

TEST_F(CRUserInfoViewTest, TileAndListRowGeometries)
{
    auto tile = makeTile("2002", { 0, 0, 200, 112 });
    auto info = tile->infoView();
    using platform::Rect;
    // In a 200 × 112 tile the bar fills the last 24 points (88 + 24 = 112). The dot sits 5 in from
    // the right (181 + 14 = 195), and the name runs from 30 to 195.
    EXPECT_EQ(rectIn(info->bottomView(), info), (Rect { 0, 88, 200, 24 }));
    EXPECT_EQ(rectIn(info->statusImageView(), info), (Rect { 181, 10, 14, 14 }));
    EXPECT_EQ(rectIn(info->voiceButton(), info), (Rect { 5, 90, 20, 20 }));
    EXPECT_EQ(rectIn(info->nameLabel(), info), (Rect { 30, 86, 165, 24 }));
    EXPECT_EQ(info->nameLabel()->text(), "User 2002");

    tile->setFrame({ 0, 0, 200, 40 });
    tile->updateShareList(true);
    // In a 40-point row each part is centred vertically: the dot at (40 − 14) / 2 = 13, the button
    // at 10, and the name at 8.
    EXPECT_EQ(rectIn(info->bottomView(), info), (Rect { 0, 0, 200, 40 }));
    EXPECT_EQ(rectIn(info->statusImageView(), info), (Rect { 181, 13, 14, 14 }));
    EXPECT_EQ(rectIn(info->voiceButton(), info), (Rect { 5, 10, 20, 20 }));
    EXPECT_EQ(rectIn(info->nameLabel(), info), (Rect { 30, 8, 165, 24 }));

    // Back to the tile: a lecturer keeps no room for the microphone button.
    tile->setFrame({ 0, 0, 400, 300 });
    tile->setIsLecturer(true);
    tile->updateShareList(false);
    // A lecturer's voice button collapses to zero width and the name moves to x 5.
    EXPECT_EQ(rectIn(info->voiceButton(), info), (Rect { 0, 278, 0, 20 }));
    EXPECT_EQ(rectIn(info->nameLabel(), info).minX(), 5);
    // ... unless the local user shares.
    CROperationManager::shareManager()->setClassStatusType(2);
    QVAccount::saveShareUserID(std::string("1001"));
    // Setting the lecturer flag again re-runs the layout. With class status 2 and the local user
    // as sharer, the 20-point button returns.
    tile->setIsLecturer(true);
    EXPECT_EQ(rectIn(info->voiceButton(), info), (Rect { 5, 278, 20, 20 }));
}

} // namespace
