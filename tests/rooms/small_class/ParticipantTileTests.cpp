/*
 * Tests YBUserVideoStream, the small-class participant tile: a video surface over a status image,
 * and a translucent bar with the name, mute button and network icon. makeTile adds a tile to a
 * 400x300 container with a fixed size and origin and lays it out. showing() reduces whether the
 * surface or the status image is visible to one string. The tests cover the default look, the
 * layout as a video tile and as a list row, which image the host, local, remote, share and all-off
 * flags choose, display-flag notifications, muting, double-click, network icons, and the surface
 * moving to a big view and back. They also check that the tile never calls the media engine
 * itself.
 */
#include "platform/rtc/SimulatedMediaParticipant.h"
#include "platform/ui/Event.h"
#include "rooms/small_class/YBCanvas.h"
#include "rooms/small_class/YBUserBigAreaView.h"
#include "rooms/small_class/YBUserVideoStream.h"
#include "shell/widgets/KWLabel.h"
#include "shell/widgets/ZRBaseButton.h"
#include "tests/rooms/small_class/SmallClassFixture.h"

using namespace platform;

namespace {

// Result of showing() when the surface is visible and the status image hidden.
constexpr const char* kVideo = "video";

class ParticipantTileTest : public SmallClassFixture {
protected:
    void SetUp() override
    {
        SmallClassFixture::SetUp();
        window = makeWindow({ 100, 100, 400, 300 });
        container = makeView({ 0, 0, 400, 300 }, true);
        window->contentView()->addSubview(container);
        // The default tile belongs to "2002", not the local user, so its posts carry userID=2002.
        tile = makeTile("2002");
    }

    // Each tile is pinned to the container's top left plus origin with a fixed size, 200x112
    // unless given.
    std::shared_ptr<YBUserVideoStream> makeTile(
        const std::string& userId, Size size = { 200, 112 }, Point origin = { 0, 0 })
    {
        auto made = create<YBUserVideoStream>();
        made->setUserID(userId);
        container->addSubview(made);
        made->makeConstraints([&](ConstraintMaker& make) {
            make.left().equalTo(container).offset(origin.x);
            make.top().equalTo(container).offset(origin.y);
            make.size().equalTo(size);
        });
        window->layoutIfNeeded();
        return made;
    }

    // What the tile shows where its video would be: a status image's name or "video".
    static std::string showing(const YBUserVideoStream& tile)
    {
        bool video = !tile.userCanvas()->isHidden();
        bool image = !tile.imageViewEnter()->isHidden();
        if (video && !image)
            return kVideo;
        if (image && !video)
            return shown(*tile.imageViewEnter());
        return "video " + std::string(video ? "shown" : "hidden") + ", image " + shown(*tile.imageViewEnter());
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<View> container;
    std::shared_ptr<YBUserVideoStream> tile;
};

TEST_F(ParticipantTileTest, ANewTileShowsItsBlackSurfaceOverTheStatusImageAndTheGreyBar)
{
    EXPECT_TRUE(tile->isFlipped());
    EXPECT_EQ(tile->layer().backgroundColor(), Color::black());
    EXPECT_EQ(tile->userCanvas()->layer().backgroundColor(), Color::black());
    // Until the surface moves elsewhere, tempCanvas is the tile's own surface.
    EXPECT_EQ(tile->tempCanvas(), tile->userCanvas());
    EXPECT_FALSE(tile->displayStatus());
    EXPECT_FALSE(tile->userCanvas()->isHidden());
    // The status image is visible too, but it lies behind the surface, which covers it.
    EXPECT_EQ(shown(*tile->imageViewEnter()), "yb_shut_video_small");
    EXPECT_EQ(shown(*tile->statusImageView()), "icon_gray");
    EXPECT_EQ(tile->voiceButton()->image()->name(), "no_mute_status");
    EXPECT_DOUBLE_EQ(tile->bottomView()->alphaValue(), 0.4);

    // Back to front: the status image is lowest and the network icon on top.
    std::vector<std::shared_ptr<View>> order { tile->imageViewEnter(), tile->userCanvas(), tile->bottomView(),
        tile->nameLabel(), tile->voiceButton(), tile->statusImageView() };
    EXPECT_EQ(tile->subviews(), order);
}

TEST_F(ParticipantTileTest, VideoTileAndNameRowPlaceTheBarTheSame)
{
    struct Case {
        bool list;
        Size size;
        Rect canvas, bar, icon, button, name, image;
    } cases[] = {
        { false, { 200, 112 }, { 0, 0, 200, 112 }, { 0, 88, 200, 24 }, { 181, 10, 14, 14 }, { 5, 90, 20, 20 },
            { 30, 86, 165, 24 }, {} },
        { true, { 200, 40 }, { 0, 0, 200, 40 }, { 0, 0, 200, 40 }, { 181, 13, 14, 14 }, { 5, 10, 20, 20 },
            { 30, 8, 165, 24 }, { 100, 20, 0, 0 } },
    };
    for (const auto& c : cases) {
        auto row = makeTile("3003", c.size);
        row->updateListStatusLayout(c.list);
        window->layoutIfNeeded();
        EXPECT_EQ(row->userCanvas()->frame(), c.canvas) << c.list;
        EXPECT_EQ(row->bottomView()->frame(), c.bar) << c.list;
        EXPECT_EQ(row->statusImageView()->frame(), c.icon) << c.list;
        EXPECT_EQ(row->voiceButton()->frame(), c.button) << c.list;
        EXPECT_EQ(row->nameLabel()->frame(), c.name) << c.list;
        if (c.list) {
            EXPECT_EQ(row->imageViewEnter()->frame(), c.image);
        } else {
            // The status image keeps its own size, centred.
            auto image = row->imageViewEnter()->frame();
            // The status image keeps its own size, centred at (100, 56).
            EXPECT_EQ(image.size, row->imageViewEnter()->image()->size());
            EXPECT_DOUBLE_EQ(image.midX(), 100);
            EXPECT_DOUBLE_EQ(image.midY(), 56);
        }
    }
}

TEST_F(ParticipantTileTest, StatusOutsideAShareFollowsHostLocalAndRemoteFlags)
{
    auto own = makeTile(kOwnId);
    struct Case {
        std::int64_t status;
        bool host;
        bool local;
        bool remoteOff;
        const char* shows;
    } cases[] = {
        { 2, true, false, false, "host_people_icon" },
        { 2, false, true, false, "yb_loading_small" },
        { 1, true, false, false, "host_people_icon" },
        { 1, false, true, false, "yb_shut_video_small" },
        { 0, true, true, false, "host_people_icon" },
        { 0, false, true, true, kVideo },
        { 0, false, false, true, "yb_shut_video_small" },
        { 0, false, false, false, kVideo },
    };
    for (const auto& c : cases) {
        // Local rows use the own tile and the rest the "2002" tile. The tiles carry state from row
        // to row, and each row calls the setters in the same order.
        auto& subject = c.local ? *own : *tile;
        subject.setHostStatus(c.host);
        subject.setRemoteVideoStatus(c.remoteOff);
        subject.setVideoStatusType(c.status);
        EXPECT_EQ(showing(subject), c.shows)
            << "status " << c.status << " host " << c.host << " local " << c.local << " remote off " << c.remoteOff;
    }
}

TEST_F(ParticipantTileTest, DuringAShareTheOwnTileIsThePlaceholderAndNothingLoads)
{
    auto own = makeTile(kOwnId);
    // Class status 2 marks a share. The own tile then always shows the host icon. Other tiles show
    // shut video when their flag is set or at status 1, and video otherwise, even at status 2,
    // which no longer shows loading.
    room()->setClassStatusType(2);
    struct Case {
        std::int64_t status;
        bool local;
        bool remoteOff;
        const char* shows;
    } cases[] = {
        { 1, true, false, "host_people_icon" },
        { 1, false, false, "yb_shut_video_small" },
        { 0, true, false, "host_people_icon" },
        { 2, true, false, "host_people_icon" },
        { 2, false, true, "yb_shut_video_small" },
        { 0, false, true, "yb_shut_video_small" },
        { 2, false, false, kVideo },
        { 0, false, false, kVideo },
    };
    for (const auto& c : cases) {
        auto& subject = c.local ? *own : *tile;
        subject.setHostStatus(true); // not consulted during a share
        subject.setRemoteVideoStatus(c.remoteOff);
        subject.setVideoStatusType(c.status);
        EXPECT_EQ(showing(subject), c.shows) << "status " << c.status << " local " << c.local;
    }
}

TEST_F(ParticipantTileTest, ClearingTheSourceFlagWhileAllRemoteVideoIsOffKeepsTheImage)
{
    // With all remote video off, clearing the source flag keeps the shut image, or the host icon
    // once the host flag is set.
    room()->setRemoteVideoCloseAll(true);
    tile->setRemoteVideoStatus(false);
    EXPECT_EQ(showing(*tile), "yb_shut_video_small");
    tile->setHostStatus(true);
    tile->setRemoteVideoStatus(false);
    EXPECT_EQ(showing(*tile), "host_people_icon");
    // The image now lies above the surface, under the bar.
    const auto& order = tile->subviews();
    auto at = [&](const std::shared_ptr<View>& view) { return std::find(order.begin(), order.end(), view) - order.begin(); };
    EXPECT_GT(at(tile->imageViewEnter()), at(tile->userCanvas()));
    EXPECT_LT(at(tile->imageViewEnter()), at(tile->bottomView()));

    // Only once the all-off flag is cleared does clearing the source flag show the video again.
    room()->setRemoteVideoCloseAll(false);
    tile->setRemoteVideoStatus(false);
    EXPECT_EQ(showing(*tile), kVideo);
}

TEST_F(ParticipantTileTest, ListRowAndBackAppliesTheStoredStatusEachTime)
{
    // The stored status is applied again on each switch between list row and tile, so the shut
    // image survives both ways and status 0 shows video after the switch.
    tile->setVideoStatusType(1);
    tile->updateListStatusLayout(true);
    window->layoutIfNeeded();
    EXPECT_EQ(showing(*tile), "yb_shut_video_small");
    EXPECT_EQ(tile->imageViewEnter()->frame().size, (Size { 0, 0 }));
    tile->updateListStatusLayout(false);
    EXPECT_EQ(showing(*tile), "yb_shut_video_small");
    tile->setVideoStatusType(0);
    tile->updateListStatusLayout(true);
    EXPECT_EQ(showing(*tile), kVideo);
}

TEST_F(ParticipantTileTest, DisplayFlagHidesTheTileAndTellsTheRoomOnlyOnAChange)
{
    // Setting the flag to its current value posts nothing. true posts status=0 and leaves the tile
    // shown, false after it posts status=1 and hides the tile, and the repeated true posts only
    // once.
    tile->setDisplayStatus(false);
    EXPECT_TRUE(takePosted().empty());
    EXPECT_FALSE(tile->isHidden());

    tile->setDisplayStatus(true);
    tile->setDisplayStatus(true);
    EXPECT_FALSE(tile->isHidden());
    tile->setDisplayStatus(false);
    EXPECT_TRUE(tile->isHidden());
    EXPECT_EQ(takePosted(),
        (std::vector<std::string> { "User_Stream_Shutup_TurnPage_Key status=0 userID=2002",
            "User_Stream_Shutup_TurnPage_Key status=1 userID=2002" }));
}

TEST_F(ParticipantTileTest, OnlyTheTeacherMayMuteAnotherParticipantFromTheTile)
{
    // The own tile sits at x 200 beside the other one, so clicks land on separate buttons.
    auto own = makeTile(kOwnId, { 200, 112 }, { 200, 0 });
    struct Case {
        const char* identity;
        bool ownTile;
        bool muted;
        std::vector<std::string> posts;
    } cases[] = {
        { "1", false, true, { "User_Stream_Click_Mute_Key status=1 userID=2002" } },
        { "1", false, false, { "User_Stream_Click_Mute_Key status=0 userID=2002" } },
        { "1", true, false, {} },
        { "0", false, false, {} },
        { "3", false, true, {} },
    };
    for (const auto& c : cases) {
        QVAccount::saveUserIdentity(std::string(c.identity));
        auto& subject = c.ownTile ? *own : *tile;
        subject.setIsMuteAudio(c.muted);
        ui().click(*subject.voiceButton());
        EXPECT_EQ(takePosted(), c.posts) << c.identity << " own " << c.ownTile;
        // The room, not the press, changes the button.
        EXPECT_EQ(subject.voiceButton()->image()->name(), c.muted ? "mute_status" : "no_mute_status");
    }
}

TEST_F(ParticipantTileTest, OnlyARealDoubleClickAsksForTheBigView)
{
    std::vector<std::string> containerPresses;
    // The recorder is put between the content view and the container, so any press the tile lets
    // through shows up in containerPresses.
    struct PressRecorder : View {
        using View::View;
        std::vector<std::string>* presses { nullptr };
        void mouseDown(const Event&) override { presses->push_back("press"); }
    };
    auto recorder = create<PressRecorder>(Rect { 0, 0, 400, 300 });
    recorder->presses = &containerPresses;
    container->removeFromSuperview();
    window->contentView()->addSubview(recorder);
    recorder->addSubview(container);
    window->layoutIfNeeded();

    struct Case {
        int clicks;
        double pressure;
        bool posts;
    } cases[] = { { 2, 1.0, true }, { 1, 1.0, false }, { 3, 1.0, false }, { 2, 0.5, false } };
    for (const auto& c : cases) {
        // The tile point (50, 50) is converted to window coordinates, because the event carries a
        // window location.
        auto event = Event::mouse(EventType::LeftMouseDown, tile->convertPointToView({ 50, 50 }, nullptr), window,
            c.clicks, c.pressure);
        tile->mouseDown(event);
        EXPECT_EQ(takePosted().size(), c.posts ? 1u : 0u) << c.clicks << " " << c.pressure;
    }
    // A double click through the UI driver, not a hand-built event, must post exactly the
    // double-click key for the tile's user.
    ui().doubleClick(*tile);
    EXPECT_EQ(takePosted(), (std::vector<std::string> { "User_Stream_Double_Click_Key userID=2002" }));
    EXPECT_TRUE(containerPresses.empty()) << "a press on the tile reached its container";
}

TEST_F(ParticipantTileTest, NetworkQualityAndMicrophoneImages)
{
    // The same mapping as the big view: 1 green, 2 and 3 yellow, 4 and 5 red, 0 and 6 grey.
    const char* icons[] = { "icon_gray", "icon_green", "icon_yellow", "icon_yellow", "icon_red", "icon_red", "icon_gray" };
    for (int quality = 0; quality <= 6; ++quality) {
        tile->setNetworkQuality(quality);
        EXPECT_EQ(shown(*tile->statusImageView()), icons[quality]) << quality;
    }
    // After a known grade that is not grey, so that keeping the icon and
    // greying it differ.
    tile->setNetworkQuality(4);
    // Grade 9 is stored but keeps the red icon, whereas ZRVideoCanvas greys unknown grades.
    tile->setNetworkQuality(9);
    EXPECT_EQ(tile->networkQuality(), 9);
    EXPECT_EQ(shown(*tile->statusImageView()), "icon_red") << "an unknown quality changed the icon";
    tile->setIsMuteAudio(true);
    EXPECT_EQ(tile->voiceButton()->image()->name(), "mute_status");
}

TEST_F(ParticipantTileTest, TheSurfaceTravelsToTheBigViewAndBackAndStaysHomeForTheSharer)
{
    auto big = create<YBUserBigAreaView>();
    window->contentView()->addSubview(big);
    // The big view is 200x150 at the window's bottom right, so frames in it differ from the tile's
    // 200x112.
    big->makeConstraints([&](ConstraintMaker& make) {
        make.right().bottom().equalTo(window->contentView());
        make.size().equalTo(Size { 200, 150 });
    });
    auto canvas = tile->userCanvas();

    // With the surface moved to the big view, the host flag leaves the tile showing the host icon.
    big->updateLayoutForChange(canvas, false);
    tile->setHostStatus(true);
    window->layoutIfNeeded();
    EXPECT_EQ(canvas->superview(), big);
    EXPECT_EQ(canvas->frame(), (Rect { 0, 0, 200, 150 }));
    EXPECT_EQ(showing(*tile), "host_people_icon");

    tile->setHostStatus(false);
    // Moving the surface home restores its full-tile frame and puts it back at index 1, just above
    // the status image.
    tile->updateLayoutForChange(canvas, false);
    window->layoutIfNeeded();
    EXPECT_EQ(canvas->superview(), tile);
    EXPECT_EQ(canvas->frame(), (Rect { 0, 0, 200, 112 }));
    EXPECT_EQ(showing(*tile), kVideo);
    EXPECT_EQ(tile->subviews()[1], canvas) << "the surface left its place in the stacking";

    // The sharer's own surface comes home behind the placeholder.
    big->updateLayoutForChange(canvas, false);
    tile->setHostStatus(true);
    // For the sharer the surface stays in the tile, with the placeholder image brought frontmost
    // over it until the flag is cleared.
    tile->setIsDistributors(true);
    EXPECT_EQ(canvas->superview(), tile);
    EXPECT_EQ(tile->subviews().back(), tile->imageViewEnter());
    EXPECT_EQ(showing(*tile), "host_people_icon");
    tile->setIsDistributors(false);
    window->layoutIfNeeded();
    EXPECT_EQ(showing(*tile), kVideo);
    EXPECT_EQ(canvas->frame(), (Rect { 0, 0, 200, 112 }));
}

TEST_F(ParticipantTileTest, TheTileLeavesTheMediaToTheRoomAndItsSurfaceKeepsTheVideoWhereverItGoes)
{
    // Media setup: the tile's surface is registered for participant 2002, one simulated second
    // lets a picture arrive, and the engine call log is cleared.
    joinMedia(create<View>());
    SimulatedMediaService::shared()->participant(2002).join("small-class");
    AgoraManager::shareInstance()->setRemoteVideoCanvas(2002, tile->userCanvas());
    advance(1);
    takeEngineCalls();
    ASSERT_TRUE(engine().pictureForView(tile->userCanvas().get()));

    // Every setter only changes what the tile shows; the room asks the
    // engine, on the tile's notifications.
    tile->setVideoStatusType(1);
    tile->setRemoteVideoStatus(true);
    tile->setHostStatus(true);
    tile->setDisplayStatus(true);
    tile->setDisplayStatus(false);
    tile->setIsMuteAudio(true);
    tile->setNetworkQuality(4);
    tile->updateListStatusLayout(true);
    tile->updateListStatusLayout(false);
    // None of the setters reaches the engine. The only posts are the two display-flag changes.
    EXPECT_TRUE(takeEngineCalls().empty());
    EXPECT_EQ(takePosted(),
        (std::vector<std::string> { "User_Stream_Shutup_TurnPage_Key status=0 userID=2002",
            "User_Stream_Shutup_TurnPage_Key status=1 userID=2002" }));

    // The same surface in the big view still carries the participant's video.
    auto big = create<YBUserBigAreaView>();
    window->contentView()->addSubview(big);
    big->updateLayoutForChange(tile->userCanvas(), false);
    // The engine still holds the same surface object after the move, so the big view shows the
    // picture with no new engine call.
    EXPECT_EQ(engine().state().remoteCanvases.at(2002).view.lock(), tile->userCanvas());
    EXPECT_TRUE(engine().pictureForView(big->tempCanvas().get()));
    EXPECT_TRUE(takeEngineCalls().empty());
}

} // namespace
