/*
 * Tests YBUserBigAreaView, the small class's big view, with a YBCanvas surface that starts in a
 * 200x112 holder. updateLayoutForChange moves the surface into the big view and lays it out under
 * the status image, network icon and name. showing() reduces whether the status image or the
 * surface is visible to one string. The tests cover the default look, the layout after the move (y
 * counted from the bottom), how the status type, the user, the source's flag and the
 * all-remote-off flag choose what shows, and the icon mapping with no surface.
 */
#include "rooms/small_class/YBCanvas.h"
#include "rooms/small_class/YBUserBigAreaView.h"
#include "shell/widgets/KWLabel.h"
#include "tests/rooms/small_class/SmallClassFixture.h"

using namespace platform;

namespace {

class BigViewTest : public SmallClassFixture {
protected:
    void SetUp() override
    {
        SmallClassFixture::SetUp();
        window = makeWindow({ 100, 100, 640, 360 });
        big = create<YBUserBigAreaView>();
        window->contentView()->addSubview(big);
        big->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(window->contentView()); });
        tileHolder = makeView({ 0, 0, 200, 112 }, true);
        window->contentView()->addSubview(tileHolder);
        canvas = create<YBCanvas>();
        tileHolder->addSubview(canvas);
        window->layoutIfNeeded();
    }

    // "video", or the status image's name while the image hides the video.
    std::string showing() const
    {
        // With no surface yet, video counts as hidden.
        bool image = !big->imageViewEnter()->isHidden();
        bool video = big->tempCanvas() && !big->tempCanvas()->isHidden();
        if (video && !image)
            return "video";
        if (image && !video)
            return shown(*big->imageViewEnter());
        // Mixed states are spelled out in full so a failure shows both sides.
        return std::string("video ") + (video ? "shown" : "hidden") + ", image " + shown(*big->imageViewEnter());
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<YBUserBigAreaView> big;
    std::shared_ptr<View> tileHolder;
    std::shared_ptr<YBCanvas> canvas;
};

TEST_F(BigViewTest, ANewBigViewShowsOnlyTheGreyIconAndAnEmptyNameOnBlack)
{
    EXPECT_FALSE(big->isFlipped());
    EXPECT_EQ(big->layer().backgroundColor(), Color::black());
    EXPECT_EQ(shown(*big->imageViewEnter()), "hidden");
    EXPECT_EQ(shown(*big->networkingStatusImage()), "icon_gray");
    EXPECT_FALSE(big->nameLabel()->text());
    EXPECT_EQ(big->nameLabel()->font().pointSize(), 13);
    EXPECT_FALSE(big->tempCanvas());
    EXPECT_FALSE(big->userId());
    EXPECT_TRUE(canvas->isFlipped());
}

TEST_F(BigViewTest, TheSurfaceCoversTheViewUnderTheIconAndTheName)
{
    // The move takes the surface out of its holder, which is left with no subviews.
    big->updateLayoutForChange(canvas, false);
    window->layoutIfNeeded();
    EXPECT_EQ(canvas->superview(), big);
    EXPECT_TRUE(tileHolder->subviews().empty());
    // The big view counts y from its bottom edge.
    struct Case {
        std::shared_ptr<View> view;
        Rect frame;
    } cases[] = {
        { canvas, { 0, 0, 640, 360 } },
        { big->networkingStatusImage(), { 616, 336, 14, 14 } },
        { big->nameLabel(), { 10, 10, 100, 25 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.view->frame(), c.frame) << c.view->debugName();
    auto image = big->imageViewEnter()->frame();
    EXPECT_DOUBLE_EQ(image.midX(), 320);
    EXPECT_DOUBLE_EQ(image.midY(), 180);
    // Back to front: the surface lowest, then the status image, the network icon and the name.
    std::vector<std::shared_ptr<View>> order { canvas, big->imageViewEnter(), big->networkingStatusImage(),
        big->nameLabel() };
    EXPECT_EQ(big->subviews(), order);

    // Laying it in again does not pile up constraints.
    big->setVideoStatusType(1);
    big->updateLayoutForChange(canvas, false);
    window->layoutIfNeeded();
    EXPECT_EQ(canvas->frame(), (Rect { 0, 0, 640, 360 }));
    EXPECT_EQ(showing(), "video") << "the status image stays hidden until the next status change";
}

TEST_F(BigViewTest, StatusShowsTheOwnVideoAlwaysAndAnotherOnlyWhileItsCameraIsOn)
{
    big->updateLayoutForChange(canvas, false);
    struct Case {
        std::int64_t status;
        bool local;
        bool remoteOff;
        bool allRemoteOff;
        const char* shows;
    } cases[] = {
        { 2, true, false, false, "yb_loading_big" },
        { 2, false, true, true, "yb_loading_big" },
        { 1, true, false, false, "yb_shut_video_big" },
        { 1, false, false, true, "yb_shut_video_big" },
        { 0, true, true, true, "video" },
        { 0, false, true, false, "yb_shut_video_big" },
        { 0, false, false, true, "video" },
        { 0, false, false, false, "video" },
    };
    for (const auto& c : cases) {
        // "2002" is any user other than kOwnId.
        big->setUserId(std::string(c.local ? kOwnId : "2002"));
        room()->setRemoteVideoCloseAll(c.allRemoteOff);
        big->setRemoteVideoStatus(c.remoteOff);
        big->setVideoStatusType(c.status);
        EXPECT_EQ(showing(), c.shows) << "status " << c.status << " local " << c.local << " remote off "
                                      << c.remoteOff << " all off " << c.allRemoteOff;
    }
}

TEST_F(BigViewTest, SourceFlagChangesOnlyVisibilityUnlessAllRemoteVideoIsOff)
{
    big->updateLayoutForChange(canvas, false);
    big->setUserId(std::string("2002"));

    big->setVideoStatusType(2);
    big->setRemoteVideoStatus(true);
    EXPECT_EQ(showing(), "yb_loading_big");

    big->setVideoStatusType(0);
    big->setRemoteVideoStatus(true);
    EXPECT_EQ(showing(), "yb_shut_video_big");
    room()->setRemoteVideoCloseAll(true);
    // Unlike setVideoStatusType, clearing the source's flag does read the all-remote-off flag, so
    // the image stays until that flag is cleared too.
    big->setRemoteVideoStatus(false);
    EXPECT_EQ(showing(), "yb_shut_video_big");
    room()->setRemoteVideoCloseAll(false);
    big->setRemoteVideoStatus(false);
    EXPECT_EQ(showing(), "video");
}

TEST_F(BigViewTest, StatusChangesWithoutASurfaceOnlyMoveTheImage)
{
    // No surface has been moved in, so status changes only show, hide or swap the status image.
    big->setVideoStatusType(2);
    EXPECT_EQ(shown(*big->imageViewEnter()), "yb_loading_big");
    big->setVideoStatusType(0);
    big->setRemoteVideoStatus(false);
    EXPECT_EQ(shown(*big->imageViewEnter()), "hidden");
    // Indexed by quality 0 to 6: 1 green, 2 and 3 yellow, 4 and 5 red, 0 and 6 grey.
    const char* icons[] = { "icon_gray", "icon_green", "icon_yellow", "icon_yellow", "icon_red", "icon_red", "icon_gray" };
    for (int quality = 0; quality <= 6; ++quality) {
        big->setNetworkQuality(quality);
        EXPECT_EQ(shown(*big->networkingStatusImage()), icons[quality]);
    }
}

} // namespace
