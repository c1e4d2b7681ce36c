/*
 * Tests a user video tile: which media calls each setter makes, what status picture and video it
 * shows for its flags, when a double click asks for the lecturer, and the placeholder picture.
 * Tiles come from TileFixture::makeTile. markCalls and callsSinceMark bracket the media calls so
 * only the setter under test is counted. Notifications are collected in `posted` through observers
 * that TearDown removes.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/WindowRenderer.h"
#include "rooms/classroom/CRPlaceholderView.h"
#include "services/realtime/RoomNotificationNames.h"
#include "services/roomstate/CROperationManager.h"
#include "shell/widgets/KWLabel.h"
#include "shell/widgets/ZRBaseButton.h"
#include "tests/rooms/classroom/TileFixture.h"

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

using Calls = std::vector<std::string>;

class CRUserVideoStreamTest : public TileFixture {
protected:
    // What the tile shows: the status picture (when shown) and whether the video view is.
    struct Shown {
        std::string statusImage;
        bool video;
        bool operator==(const Shown&) const = default;
    };
    static Shown shown(const CRUserVideoStream& tile)
    {
        // The view accessors are not const, so the const tile is cast to reach them; nothing is
        // changed.
        auto status = const_cast<CRUserVideoStream&>(tile).videoStatusImageView();
        auto stream = const_cast<CRUserVideoStream&>(tile).streamView();
        // A hidden status view counts as no picture, whatever image it still holds.
        return { status->isHidden() ? "" : status->image()->name(), !stream->isHidden() };
    }
    std::vector<platform::NotificationInfo> observe(const char* name)
    {
        platform::NotificationCenter::defaultCenter().addObserver(
            this, name, [this](const platform::Notification& n) { posted.push_back(n.info); });
        return {};
    }
    void TearDown() override
    {
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        TileFixture::TearDown();
    }
    std::vector<platform::NotificationInfo> posted;
};

TEST_F(CRUserVideoStreamTest, EachSetterAsksTheMediaServiceForWhatItsPlaceNeeds)
{
    auto state = CROperationManager::shareManager();
    struct Case {
        const char* user;
        std::int64_t ybType;
        const char* sharer;
        std::function<void(CRUserVideoStream&)> change;
        Calls expected;
    } cases[] = {
        { "2002", 1, "", [](auto& t) { t.setIsLecturer(true); },
            { "setRemoteRenderMode(2002, 2)", "setRemoteVideoStream(2002, 0)" } },
        { "2002", 1, "", [](auto& t) { t.setIsLecturer(false); },
            { "setRemoteRenderMode(2002, 1)", "setRemoteVideoStream(2002, 1)" } },
        { "2002", 2, "", [](auto& t) { t.setIsLecturer(false); },
            { "setRemoteRenderMode(2002, 1)", "setRemoteVideoStream(2002, 0)" } },
        { "2002", 1, "2002", [](auto& t) { t.setIsLecturer(false); },
            { "setRemoteRenderMode(2002, 1)", "setRemoteVideoStream(2002, 0)" } },
        { "1001", 1, "", [](auto& t) { t.setIsLecturer(true); },
            { "setLocalRenderMode(2)", "setRemoteVideoStream(1001, 0)" } },
        { "1001", 1, "", [](auto& t) { t.setIsLecturer(false); },
            { "setLocalRenderMode(1)", "setRemoteVideoStream(1001, 0)" } },
        { "2002", 1, "", [](auto& t) { t.setIsSharer(true); },
            { "setRemoteRenderMode(2002, 2)", "setRemoteVideoStream(2002, 0)" } },
        { "3003", 1, "", [](auto& t) { t.setIsSharer(false); },
            { "setRemoteRenderMode(3003, 1)", "setRemoteVideoStream(3003, 1)" } },
        { "3003", 2, "", [](auto& t) { t.setIsSharer(false); },
            { "setRemoteRenderMode(3003, 1)", "setRemoteVideoStream(3003, 0)" } },
        { "2002", 1, "", [](auto& t) { t.setIsVisible(false); }, { "muteRemoteVideoStream(2002, 1)" } },
        { "2002", 1, "", [](auto& t) { t.setIsVisible(true); }, { "muteRemoteVideoStream(2002, 0)" } },
        { "1001", 1, "", [](auto& t) { t.setIsVisible(false); }, {} },
        { "1001", 1, "", [](auto& t) { t.setIsVisible(true); }, { "muteRemoteVideoStream(1001, 0)" } },
        // Flags that only show or store.
        { "2002", 1, "", [](auto& t) { t.setIsMuteVideo(true); }, {} },
        { "2002", 1, "", [](auto& t) { t.setIsMuteAudio(true); }, {} },
        { "2002", 1, "", [](auto& t) { t.resetStatusForUser(); }, {} },
    };
    int index = 0;
    for (const auto& c : cases) {
        state->setYbType(c.ybType);
        // The saved sharer id is set before the tile is built, so the setter sees it.
        QVAccount::saveShareUserID(std::string(c.sharer));
        auto tile = makeTile(c.user);
        // The mark comes after makeTile, so calls made while building the tile are not counted.
        markCalls();
        c.change(*tile);
        EXPECT_EQ(callsSinceMark(), c.expected) << "case " << index++;
    }
}

TEST_F(CRUserVideoStreamTest, VisibilityHidesTheTileAndTheInfoBarFollowsTheLecturerFlag)
{
    auto tile = makeTile("2002");
    tile->setIsVisible(false);
    EXPECT_TRUE(tile->isHidden());
    // Hiding the tile also mutes its remote video in the media engine, and showing it unmutes the
    // video.
    EXPECT_TRUE(media().engine()->state().mutedRemoteVideo.contains(2002));
    tile->setIsVisible(true);
    EXPECT_FALSE(tile->isHidden());
    EXPECT_FALSE(media().engine()->state().mutedRemoteVideo.contains(2002));

    tile->setIsLecturer(true);
    EXPECT_TRUE(tile->infoView()->isLecturer());
    // As lecturer the info bar's bottom strip is hidden; it returns when the flag clears.
    EXPECT_TRUE(tile->infoView()->bottomView()->isHidden());
    tile->setIsLecturer(false);
    EXPECT_FALSE(tile->infoView()->bottomView()->isHidden());
}

TEST_F(CRUserVideoStreamTest, StatusPictureAndVideoFollowBothVideoFlags)
{
    auto tile = makeTile("2002");
    EXPECT_EQ(shown(*tile), (Shown { "", true }));
    tile->setIsMuteVideo(true);
    EXPECT_EQ(shown(*tile), (Shown { "yb_shut_video_small", false }));
    // The camera comes back: loading until the first frame clears the flag.
    tile->updateStatusImageForLoading();
    EXPECT_EQ(shown(*tile), (Shown { "yb_loading_small", false }));
    tile->setIsMuteVideo(false);
    EXPECT_EQ(shown(*tile), (Shown { "", true }));

    // Both flags on: clearing one keeps the switched-off picture.
    tile->setIsLecturer(true);
    tile->setIsMuteVideo(true);
    tile->setIsRemoteMuteVideo(true);
    tile->setIsMuteVideo(false);
    // The picture stays while either the local or the remote video flag is set. The lecturer flag
    // makes it the big variant.
    EXPECT_EQ(shown(*tile), (Shown { "yb_shut_video_big", false }));
    tile->setIsRemoteMuteVideo(false);
    EXPECT_EQ(shown(*tile), (Shown { "", true }));
    // The picture is hidden but its image is now the big loading one, left for the next time it
    // shows.
    EXPECT_EQ(tile->videoStatusImageView()->image()->name(), "yb_loading_big");

    // The sharer's picture shows whatever the flags say; off restores its place.
    tile->setIsLecturer(false);
    tile->setIsRemoteMuteVideo(true);
    tile->setIsSharer(true);
    // While the tile is the sharer, video shows and no picture is visible although the remote flag
    // is still set; clearing the sharer flag brings the picture back.
    EXPECT_EQ(shown(*tile), (Shown { "", true }));
    tile->setIsSharer(false);
    EXPECT_EQ(shown(*tile), (Shown { "yb_shut_video_small", false }));

    // A reset touches only the flags.
    tile->resetStatusForUser();
    EXPECT_FALSE(tile->isRemoteMuteVideo());
    EXPECT_TRUE(tile->isVisible());
    EXPECT_EQ(shown(*tile), (Shown { "yb_shut_video_small", false }));
}

TEST_F(CRUserVideoStreamTest, TheOwnTileKeepsItsLoadingPictureUntilTheFirstFrame)
{
    auto own = makeTile("1001");
    own->setIsMuteVideo(true);
    own->updateStatusImageForLoading();
    own->setIsLecturer(false);
    EXPECT_EQ(shown(*own), (Shown { "yb_shut_video_small", false }));
    own->setIsMuteVideo(false);
    EXPECT_EQ(shown(*own), (Shown { "", true }));
    own->videoStatusImageView()->setHidden(false);
    own->setIsLecturer(false);
    // A layout caused by the lecturer setter must not hide the local tile's status picture once it
    // has been shown.
    EXPECT_FALSE(own->videoStatusImageView()->isHidden()) << "the own tile's picture was hidden by the layout";
}

TEST_F(CRUserVideoStreamTest, OnlyARealDoubleClickOnAnOrdinaryTileWithVideoAsksForTheLecturer)
{
    observe(RoomNotificationNames::UserStreamDoubleClick);
    auto tile = makeTile("2002");
    // Behind the tile, a view that would hear presses that leak through.
    int leaked = 0;
    // Counts every press that reaches it, so any press passed on from the tile shows up in
    // `leaked`.
    struct Catcher : platform::View {
        int* count;
        void mouseDown(const platform::Event&) override { ++*count; }
    };
    auto behind = platform::create<Catcher>();
    behind->count = &leaked;
    behind->setFrame({ 0, 0, 300, 300 });
    // The catcher is added to the content view with the tile as the reference view and covers the
    // tile's area.
    window->contentView()->addSubview(behind, false, tile);

    driver->click(*tile);
    EXPECT_TRUE(posted.empty());
    driver->doubleClick(*tile);
    // Only the double click posts, and the notification carries the tile's user id.
    EXPECT_EQ(posted, (std::vector<platform::NotificationInfo> { { { "userID", "2002" } } }));

    auto at = driver->screenPoint(*tile);
    auto inWindow = window->convertPointFromScreen(at);
    auto event = platform::Event::mouse(platform::EventType::LeftMouseDown, inWindow, window, 2, 0.5);
    // A press with a click count of 2 sent straight to the tile must not count as a double click.
    tile->mouseDown(event);
    std::vector<std::function<void()>> changes {
        [&] { tile->setIsLecturer(true); },
        [&] { tile->setIsLecturer(false), tile->setIsMuteVideo(true); },
        [&] { tile->setIsMuteVideo(false), tile->setIsRemoteMuteVideo(true); },
    };
    for (const auto& change : changes) {
        change();
        driver->doubleClick(*tile);
    }
    // Neither the direct press nor any of the blocked double clicks may post, and no press may
    // pass through to the catcher.
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_EQ(leaked, 0);
}

TEST_F(CRUserVideoStreamTest, ATileWithItsInfoBarAsAPicture)
{
    auto teacher = makeTile("1001", { 10, 10, 200, 112 });
    auto student = makeTile("2002", { 220, 10, 200, 112 });
    auto lecturer = makeTile("3003", { 10, 140, 410, 300 });
    teacher->setIsLecturer(false);
    teacher->infoView()->setNetworkQuality(1);
    student->setIsMuteAudio(true);
    student->infoView()->setNetworkQuality(4);
    student->setIsLecturer(false);
    lecturer->setIsRemoteMuteVideo(true);
    lecturer->setIsLecturer(true);
    // Time is advanced 0.2 s and the driver is settled so pending updates land before the window
    // is rendered.
    advance(0.2);
    driver->settle();
    const char* dir = std::getenv("SAMPLE_PNG_DIR");
    auto path = (dir ? std::filesystem::path(dir) : tempDir()) / "classroom-tiles.png";
    ASSERT_TRUE(platform::renderWindowToPng(*window, path, 1));
}

TEST_F(CRUserVideoStreamTest, APlaceholderShowsTheHostPictureAndTheMicrophoneState)
{
    auto placeholder = platform::create<CRPlaceholderView>();
    EXPECT_EQ(placeholder->lecturerImageView()->image()->name(), "host_people_icon");
    EXPECT_EQ(placeholder->infoView()->nameLabel()->text(), std::nullopt);
    EXPECT_TRUE(placeholder->infoView()->layerIfAny()->backgroundColor().isClear());
    // A new placeholder starts with no name, a clear info bar background, the host picture, and
    // not visible.
    EXPECT_FALSE(placeholder->isVisible());
    placeholder->setIsMuteAudio(true);
    EXPECT_EQ(placeholder->infoView()->voiceButton()->image()->name(), "mute_status");
    // The microphone state shows both as the button image and as the button's custom status flag.
    EXPECT_TRUE(placeholder->infoView()->voiceButton()->customStatus());
    placeholder->setIsMuteAudio(false);
    EXPECT_EQ(placeholder->infoView()->voiceButton()->image()->name(), "no_mute_status");
    EXPECT_FALSE(placeholder->infoView()->voiceButton()->customStatus());
}

} // namespace
