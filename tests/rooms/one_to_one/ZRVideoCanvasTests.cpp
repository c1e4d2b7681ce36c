/*
 * Tests ZRVideoCanvas, the per-user video tile. Each test builds a 400x300 window whose content
 * view holds a container that fills it, and a tile for kOtherID whose delegate is a RecordingHost.
 * place() sets a layout mode, adds the tile to the container, remakes its constraints and lays
 * out, so it must run before any frame is checked. The tests compare subview frames, visibility,
 * image names, panel colours and the exact sequence of delegate calls across layout modes, video
 * mute states, network grades and clicks.
 */
#include "rooms/one_to_one/ZRVideoCanvas.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "rooms/one_to_one/ZRChildWindow.h"
#include "rooms/one_to_one/ZRVideoCanvasDelegate.h"
#include "tests/rooms/one_to_one/OneToOneFixture.h"

#include <functional>
#include <string>
#include <vector>

using namespace platform;

namespace {

struct RecordingHost : ZRVideoCanvasDelegate {
    std::vector<std::string> calls;
    void videoZRCanvasClick(Button&) override { calls.push_back("videoZRCanvasClick"); }
    void videoZRBigCanvasClick(Button&) override { calls.push_back("videoZRBigCanvasClick"); }
    void minWindowForVideo() override { calls.push_back("minWindowForVideo"); }
    void openLocalVideoWindow() override { calls.push_back("openLocalVideoWindow"); }
};

class ZRVideoCanvasTest : public OneToOneFixture {
protected:
    void SetUp() override
    {
        OneToOneFixture::SetUp();
        // The 400x300 frame makes the container's bounds {0, 0, 400, 300}, and every expected
        // frame below is worked out from that size.
        window = makeWindow({ 100, 100, 400, 300 });
        container = create<View>();
        window->contentView()->addSubview(container);
        // Pinned to the content view's edges, the container takes the window's content size once
        // layout runs.
        container->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(window->contentView()); });
        tile = create<ZRVideoCanvas>();
        tile->setUserID(kOtherID);
        // The fixture holds the host through this pointer; the click test resets it to check what
        // the tile does with no host.
        host = std::make_shared<RecordingHost>();
        tile->setCDelegate(host);
    }

    // The mode is set before the constraints are remade, and layoutIfNeeded forces the frames, so
    // the assertions read settled values. Calling place again in a loop re-adds the same tile and
    // remakes its constraints for the new mode.
    void place(std::int64_t layoutMode)
    {
        tile->setLayoutMode(layoutMode);
        container->addSubview(tile);
        tile->remakeConstraintsForCanvas(container);
        window->layoutIfNeeded();
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<View> container;
    std::shared_ptr<ZRVideoCanvas> tile;
    std::shared_ptr<RecordingHost> host;
};

TEST_F(ZRVideoCanvasTest, NewTileShowsThePlaceholderCentredAndTheGreyIconTopLeft)
{
    place(ZRVideoCanvas::kLayoutBig);
    struct Row {
        const char* name;
        std::shared_ptr<View> view;
        Rect frame;
        bool hidden;
    };
    // Frames are in tile coordinates. A 128x128 placeholder centred in 400x300 starts at
    // ((400-128)/2, (300-128)/2) = (136, 86), and the 64x64 sign at (168, 118). The video and the
    // video-off panel fill the tile but start hidden.
    const Row rows[] = {
        { "video", tile->videoView(), { 0, 0, 400, 300 }, true },
        { "placeholder", tile->placeholderView(), { 136, 86, 128, 128 }, false },
        { "video-off panel", tile->disableVideoView(), { 0, 0, 400, 300 }, true },
        { "camera-off sign", tile->videoTipImageView(), { 168, 118, 64, 64 }, false },
        { "quality icon", tile->networkingStatusImage(), { 10, 10, 18, 18 }, false },
        { "click catcher", tile->shadowButton(), { 0, 0, 400, 300 }, false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(frameIn(*row.view, *tile), row.frame);
        EXPECT_EQ(row.view->isHidden(), row.hidden);
    }
    EXPECT_EQ(imageName(tile->placeholderView()->image()), "userNotEnter");
    EXPECT_EQ(imageName(tile->networkingStatusImage()->image()), "icon_gray");
    // Front to back: the click catcher lies over everything.
    EXPECT_EQ(tile->subviews().back(), tile->shadowButton());
}

TEST_F(ZRVideoCanvasTest, PlacedTileFillsItsContainerExactlyWithTheIconInTheCornerOfItsPlace)
{
    struct Row {
        std::int64_t layoutMode;
        Rect icon;
    };
    // Modes 2, 5 and 6 put the 18-point icon at the top right, 400 - 18 - 10 = 372, while mode 1
    // keeps it at the top left; both use a 10-point margin.
    const Row rows[] = {
        { 1, { 10, 10, 18, 18 } },
        { 2, { 372, 10, 18, 18 } },
        { 5, { 372, 10, 18, 18 } },
        { 6, { 372, 10, 18, 18 } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.layoutMode);
        place(row.layoutMode);
        // Never wider than the container, so the right-hand icon stays visible.
        EXPECT_EQ(tile->frame(), container->bounds());
        EXPECT_EQ(frameIn(*tile->networkingStatusImage(), *tile), row.icon);
        // The same icon is checked again in container coordinates, so a tile that overflowed its
        // container would fail even if the frame in its own coordinates matched.
        EXPECT_TRUE(container->bounds().contains(frameIn(*tile->networkingStatusImage(), *container)));
    }
}

TEST_F(ZRVideoCanvasTest, VideoStatesShowTheRightPanelsAndAskTheChildWindowToResize)
{
    struct Row {
        const char* name;
        std::int64_t layoutMode;
        std::function<void(ZRVideoCanvas&)> act;
        bool placeholder, video, panel, sign;
        Color panelColour;
        std::vector<std::string> hostCalls;
    };
    // Rows in layout 1 that turn a video off expect a black panel, and it stays black after the
    // video returns. Rows in layout 6, and rows that never turn video off, expect the grey the
    // panel starts with.
    const Color grey = Color::rgb255(68, 68, 68);
    const Color black = Color::black();
    // Columns: placeholder, video, panel and sign visibility, then panel colour, then the delegate
    // calls expected. The offline row expects exactly the fresh tile's state.
    const std::vector<Row> rows = {
        { "online", 1, [](ZRVideoCanvas& t) { t.updateVideoDisplayStatus(true); }, false, true, false, true, grey, {} },
        { "offline report changes nothing", 1, [](ZRVideoCanvas& t) { t.updateVideoDisplayStatus(false); }, true,
            false, false, true, grey, {} },
        { "own camera off, big", 1, [](ZRVideoCanvas& t) { t.setMuteVideoStream(true); }, false, false, true, true,
            black, {} },
        { "own camera off, child window", 6, [](ZRVideoCanvas& t) { t.setMuteVideoStream(true); }, false, false, true,
            false, grey, { "minWindowForVideo" } },
        { "own camera back, child window", 6,
            [](ZRVideoCanvas& t) {
                // In the child-window layout, turning the own camera off asks the host to minimise
                // and turning it on asks it to reopen the local window, in that order.
                t.setMuteVideoStream(true);
                t.setMuteVideoStream(false);
            },
            false, true, false, false, grey, { "minWindowForVideo", "openLocalVideoWindow" } },
        { "remote stopped, big", 1, [](ZRVideoCanvas& t) { t.setRemoteMuteVideoStream(true); }, false, false, true,
            true, black, {} },
        { "remote resumed while switched off here", 1,
            [](ZRVideoCanvas& t) {
                // A local switch-off outlasts the remote's resume, so the panel and sign stay up.
                t.setLocalMuteRemoteVideoSream(true);
                t.setRemoteMuteVideoStream(true);
                t.setRemoteMuteVideoStream(false);
            },
            false, false, true, true, black, {} },
        { "switched on here while the remote still stops it, child window", 6,
            [](ZRVideoCanvas& t) {
                // The host is still asked to reopen the window when the local switch-off ends,
                // although the remote stop keeps the panel shown.
                t.setRemoteMuteVideoStream(true);
                t.setLocalMuteRemoteVideoSream(true);
                t.setLocalMuteRemoteVideoSream(false);
            },
            false, false, true, true, grey, { "minWindowForVideo", "openLocalVideoWindow" } },
        { "switched off here, child window", 6, [](ZRVideoCanvas& t) { t.setLocalMuteRemoteVideoSream(true); }, false,
            false, true, false, grey, { "minWindowForVideo" } },
        { "switched on again", 1,
            [](ZRVideoCanvas& t) {
                t.setLocalMuteRemoteVideoSream(true);
                t.setLocalMuteRemoteVideoSream(false);
            },
            false, true, false, true, black, {} },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh tile and host for each row keep mute flags and recorded calls from leaking into
        // the next row.
        tile = create<ZRVideoCanvas>();
        host = std::make_shared<RecordingHost>();
        tile->setCDelegate(host);
        place(row.layoutMode);
        row.act(*tile);
        EXPECT_EQ(!tile->placeholderView()->isHidden(), row.placeholder);
        EXPECT_EQ(!tile->videoView()->isHidden(), row.video);
        EXPECT_EQ(!tile->disableVideoView()->isHidden(), row.panel);
        EXPECT_EQ(!tile->videoTipImageView()->isHidden(), row.sign);
        EXPECT_EQ(tile->disableVideoView()->layer().backgroundColor(), row.panelColour);
        EXPECT_EQ(host->calls, row.hostCalls);
    }
}

TEST_F(ZRVideoCanvasTest, RemoteStopShowsTheSignOnlyWhereTheChildWindowHasRoomForIt)
{
    auto child = create<ZRChildWindow>();
    child->setFrame({ 600, 500, 220, 165 });
    child->orderFront();
    // The tile is placed through the child window here, not through place(), so the child window's
    // own mode decides the sign.
    child->addCanvasVideo(tile);
    struct Row {
        std::int64_t windowLayoutMode;
        bool sign;
    };
    for (auto row : { Row { 0, true }, Row { 1, true }, Row { 2, false } }) {
        SCOPED_TRACE(row.windowLayoutMode);
        child->setWindowLayoutMode(row.windowLayoutMode);
        // The stop is reported again after each mode change, so the sign is recomputed for the
        // current window mode: modes 0 and 1 show it, mode 2 hides it, and the panel stays grey in
        // all three.
        tile->setRemoteMuteVideoStream(true);
        EXPECT_FALSE(tile->disableVideoView()->isHidden());
        EXPECT_EQ(tile->disableVideoView()->layer().backgroundColor(), Color::rgb255(68, 68, 68));
        EXPECT_EQ(!tile->videoTipImageView()->isHidden(), row.sign);
    }
}

TEST_F(ZRVideoCanvasTest, QualityPicksItsIconAndUnknownGradesShowGrey)
{
    // Each unknown grade follows a known one that is not grey, so that
    // greying the icon and keeping it differ.
    const std::pair<std::int64_t, const char*> rows[] = { { 0, "icon_gray" }, { 1, "icon_green" }, { 7, "icon_gray" },
        { 2, "icon_yellow" }, { -1, "icon_gray" }, { 3, "icon_yellow" }, { 4, "icon_red" }, { 6, "icon_gray" },
        { 5, "icon_red" } };
    // networkQuality echoes the raw value, even for unknown grades. The icon maps 1 to green, 2
    // and 3 to yellow, 4 and 5 to red, and 0 and every other value to grey.
    for (auto [quality, image] : rows) {
        SCOPED_TRACE(quality);
        tile->setNetworkQuality(quality);
        EXPECT_EQ(tile->networkQuality(), quality);
        EXPECT_EQ(imageName(tile->networkingStatusImage()->image()), image);
    }
}

TEST_F(ZRVideoCanvasTest, ClickGoesToTheChildWindowOnlyFromInsideOne)
{
    // Only layout mode 6 sends the click to videoZRCanvasClick; each of the other three modes
    // sends it to videoZRBigCanvasClick.
    const std::pair<std::int64_t, const char*> rows[] = { { 1, "videoZRBigCanvasClick" },
        { 2, "videoZRBigCanvasClick" }, { 5, "videoZRBigCanvasClick" }, { 6, "videoZRCanvasClick" } };
    for (auto [layoutMode, call] : rows) {
        SCOPED_TRACE(layoutMode);
        // Cleared for each row, so every row expects exactly one call.
        host->calls.clear();
        place(layoutMode);
        ui().click(*tile);
        EXPECT_EQ(host->calls, std::vector<std::string> { call });
    }
    // Without a host the click is dropped.
    host.reset();
    ui().click(*tile);
    // The dropped click is expected to leave a log entry containing this text.
    EXPECT_TRUE(log().contains("点击窗口"));
}

} // namespace
