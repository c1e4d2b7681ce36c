/*
 * Checks that video bound to views through the engine appears in rendered window snapshots, that a
 * surface goes under a view's own subviews and follows rebinding, and that RtcVideoSurfaceSet
 * redraws only the surface that was refreshed. The fixture builds one borderless 320×120 window
 * split into a local left half and a remote right half. The simulated media service supplies the
 * pictures, and CameraTestPattern renders the pixels each picture should produce. Time moves only
 * when the test advances the manual clock, so settle() is what lets joins and remote pictures
 * arrive.
 */
#include "platform/rtc/CameraTestPattern.h"
#include "platform/rtc/RtcVideoSurfaceSet.h"
#include "platform/rtc/RtcVideoSurfaceView.h"
#include "platform/rtc/SimulatedMediaParticipant.h"
#include "platform/rtc/SimulatedMediaService.h"
#include "platform/rtc/SimulatedRtcEngine.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowRenderer.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/rtc/RecordingRtcDelegate.h"

#include <gtest/gtest.h>

using namespace platform;
using testsupport::RecordingRtcDelegate;

namespace {

// The window's background from SetUp, rgb255(10, 20, 30) with full alpha, as one pixel word; every
// sampled pixel of a view with no picture must equal it.
constexpr std::uint32_t kBackground = 0xFF0A141E;

class VideoSurfaceTest : public testsupport::ProcessFixture {
protected:
    void SetUp() override
    {
        ProcessFixture::SetUp();
        Application::shared().finishLaunching();
        delegate = std::make_shared<RecordingRtcDelegate>();
        engine = RtcEngine::sharedEngine("app", delegate);
        window = create<Window>(Rect { 0, 0, 320, 120 }, WindowStyle::Borderless);
        window->setBackgroundColor(Color::rgb255(10, 20, 30));
        window->makeKeyAndOrderFront();
        // Both views start at y 0, which is why expectShows shifts sample columns by the view's x
        // but leaves rows as they are.
        local = create<View>(Rect { 0, 0, 160, 120 });
        remote = create<View>(Rect { 160, 0, 160, 120 });
        window->contentView()->addSubview(local);
        window->contentView()->addSubview(remote);
    }

    SimulatedMediaService& service() { return *SimulatedMediaService::shared(); }
    // Advances the manual clock by the service's delivery delay; the first test calls it after
    // joining so the remote picture reaches the bound view before the snapshot.
    void settle() { advance(service().deliveryDelay()); }

    std::shared_ptr<Image> snapshot()
    {
        // Each snapshot goes to its own numbered file in the temp dir, so the image read back is
        // never one written by an earlier call.
        auto path = tempDir() / ("window-" + std::to_string(++m_snapshots) + ".png");
        // Non-fatal check: a failed render still goes on to Image::fromFile and the comparisons
        // after it.
        EXPECT_TRUE(renderWindowToPng(*window, path, 1));
        return Image::fromFile(path);
    }

    // Every fifth pixel of `view`'s place in the snapshot, against what it
    // should show: its picture, or the window's background without one.
    void expectShows(const Image& image, const View& view, const std::optional<RtcVideoPicture>& picture)
    {
        int width = static_cast<int>(view.frame().width());
        int height = static_cast<int>(view.frame().height());
        int left = static_cast<int>(view.frame().x());
        // The pattern is rendered at the view's own size so that index y*width+x matches the
        // view's local coordinates; with no picture nothing is rendered and only kBackground is
        // compared.
        auto expected = picture ? CameraTestPattern::render(*picture, width, height) : std::vector<std::uint32_t> {};
        int mismatches = 0;
        // For a 160×120 view the step of 5 samples 32×24 = 768 pixels.
        for (int y = 0; y < height; y += 5)
            for (int x = 0; x < width; x += 5) {
                std::uint32_t want = picture ? expected[static_cast<std::size_t>(y * width + x)] : kBackground;
                mismatches += image.pixelAt(left + x, y) != want;
            }
        // Mismatches are counted rather than checked one by one, so a wrong view gives one failure
        // that carries the count.
        EXPECT_EQ(mismatches, 0);
    }

    std::shared_ptr<RecordingRtcDelegate> delegate;
    std::shared_ptr<RtcEngine> engine;
    std::shared_ptr<Window> window;
    std::shared_ptr<View> local;
    std::shared_ptr<View> remote;
    int m_snapshots { 0 };
};

TEST_F(VideoSurfaceTest, SnapshotShowsTheCameraWhileItIsOnAndTheRemoteVideoWhileReceived)
{
    engine->enableVideo();
    engine->setupLocalVideo(RtcVideoCanvas { 0, local, RtcRenderMode::Hidden });
    engine->setupRemoteVideo(RtcVideoCanvas { 7, remote, RtcRenderMode::Fit });
    // The view is bound but no preview has started, so the local half still shows only the window
    // background.
    expectShows(*snapshot(), *local, std::nullopt);

    engine->startPreview();
    // The service is asked which picture it now draws into the local view, and the snapshot must
    // match that exact picture.
    auto camera = service().pictureForView(local.get());
    ASSERT_TRUE(camera);
    auto image = snapshot();
    expectShows(*image, *local, camera);
    expectShows(*image, *remote, std::nullopt);

    // User 7 joins first, so he is already in the channel when this side joins as uid 1.
    service().participant(7).join("lesson");
    ASSERT_EQ(engine->joinChannel("key", "lesson", "", 1, nullptr), RtcError::Ok);
    settle();
    // Only after settle() has the picture of uid 7 reached the view bound to him.
    auto received = service().pictureForView(remote.get());
    ASSERT_TRUE(received);
    EXPECT_EQ(received->uid, 7u);
    image = snapshot();
    expectShows(*image, *remote, received);
    // The local picture is asked for again here rather than reusing `camera`.
    expectShows(*image, *local, service().pictureForView(local.get()));

    // The remote user's camera goes off, and so does ours.
    service().participant(7).muteVideo(true);
    engine->enableLocalVideo(false);
    // No settle() here: both changes must already show in the very next snapshot.
    image = snapshot();
    expectShows(*image, *remote, std::nullopt);
    expectShows(*image, *local, std::nullopt);
}

TEST_F(VideoSurfaceTest, SurfaceSitsBehindTheViewsOwnContentAndFollowsTheBinding)
{
    // The badge exists before binding, so the test can see where the surface is inserted relative
    // to the view's own content.
    auto badge = create<View>(Rect { 0, 0, 20, 20 });
    remote->addSubview(badge);
    engine->setupRemoteVideo(RtcVideoCanvas { 7, remote, RtcRenderMode::Hidden });
    // Binding the same user to the same view twice must not add a second surface, so there are
    // exactly two subviews.
    engine->setupRemoteVideo(RtcVideoCanvas { 7, remote, RtcRenderMode::Hidden });
    ASSERT_EQ(remote->subviews().size(), 2u);
    auto surface = std::dynamic_pointer_cast<RtcVideoSurfaceView>(remote->subviews().front());
    ASSERT_TRUE(surface);
    // The surface is first and the badge last, so the surface is drawn beneath the view's own
    // content.
    EXPECT_EQ(remote->subviews().back(), badge);
    window->layoutIfNeeded();
    // Layout sizes the surface to the bound view's bounds.
    EXPECT_EQ(surface->frame(), remote->bounds());
    // Clicks reach the bound view, not the surface.
    EXPECT_EQ(remote->hitTest({ 250, 60 }), remote);

    // Binding the user to another view moves the surface there.
    engine->setupRemoteVideo(RtcVideoCanvas { 7, local, RtcRenderMode::Hidden });
    // After rebinding, the old view keeps only its own badge.
    EXPECT_EQ(remote->subviews(), std::vector<std::shared_ptr<View>> { badge });
    ASSERT_EQ(local->subviews().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<RtcVideoSurfaceView>(local->subviews().front()));

    // Destroying the engine takes its surfaces back out of the views.
    RtcEngine::destroy();
    EXPECT_TRUE(local->subviews().empty());
}

// A new picture of one user asks only his tile to draw again; the other
// tiles keep what they drew.
TEST_F(VideoSurfaceTest, RefreshingOneBoundViewRedrawsOnlyTheSurfaceInIt)
{
    RtcVideoSurfaceSet surfaces;
    // The set is used directly, without an engine; syncing two views with an empty second argument
    // puts one surface in each.
    surfaces.sync({ local, remote }, {});
    auto surfaceIn = [](const std::shared_ptr<View>& view) {
        return std::dynamic_pointer_cast<RtcVideoSurfaceView>(view->subviews().front());
    };
    ASSERT_TRUE(surfaceIn(local) && surfaceIn(remote));
    // display() clears each surface's redraw flag, so each case sees only what its own refresh
    // marked.
    auto drawBoth = [&] {
        surfaceIn(local)->display();
        surfaceIn(remote)->display();
    };
    struct Case {
        std::shared_ptr<View> refreshed;
        bool localRedraws;
        bool remoteRedraws;
    };
    for (const auto& [refreshed, localRedraws, remoteRedraws] :
        { Case { remote, false, true }, Case { local, true, false }, Case { nullptr, false, false } }) {
        drawBoth();
        surfaces.refresh(refreshed.get());
        EXPECT_EQ(surfaceIn(local)->needsDisplay(), localRedraws);
        EXPECT_EQ(surfaceIn(remote)->needsDisplay(), remoteRedraws);
    }
    drawBoth();
    // With no argument, every surface in the set is marked for redraw.
    surfaces.refresh();
    EXPECT_TRUE(surfaceIn(local)->needsDisplay());
    EXPECT_TRUE(surfaceIn(remote)->needsDisplay());
}

} // namespace
