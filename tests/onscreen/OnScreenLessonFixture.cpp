#include "tests/onscreen/OnScreenLessonFixture.h"

#include "tests/onscreen/FrameCornerPatterns.h"

#include "app/LayoutRegistrations.h"
#include "platform/rtc/SimulatedMediaService.h"
#include "platform/rtc/SimulatedRtcEngine.h"
#include "platform/rtc/webrtc/ScreenRegionGrab.h"
#include "platform/rtm/SimulatedMessagingService.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/WindowController.h"
#include "services/api/LessonServiceAddress.h"
#include "services/api/QVHttpClient.h"
#include "services/api/QVRequestModel.h"
#include "services/realtime/AgoraManager.h"
#include "tests/support/lesson/LessonFiles.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

void OnScreenLessonFixture::SetUp()
{
    ManagedX11Fixture::SetUp();
    if (IsSkipped() || HasFatalFailure())
        return;
    registerApplicationLayouts();
}

void OnScreenLessonFixture::TearDown()
{
    room.reset();
    ManagedX11Fixture::TearDown();
    service.reset();
}

void OnScreenLessonFixture::startLessonService(const std::function<void(lessonservice::LessonService&)>& configure)
{
    service = std::make_unique<lessonservice::LessonService>(testsupport::RoomLessons::load());
    if (configure)
        configure(*service);
    ASSERT_TRUE(service->start(0));
    LessonServiceAddress::setBaseUrl(service->baseUrl());
    QVRequestModel::sharedInstance()->setTimeoutInterval(5);
    QVHttpClient::sharedInstance()->setSynchronousTimeout(5);
}

void OnScreenLessonFixture::join(testsupport::RoomKind kind, const std::string& code)
{
    std::optional<bool> taken;
    testsupport::takeLessonAccessByCode(code, [&](bool succeeded) { taken = succeeded; });
    ASSERT_TRUE(run([&] { return taken.has_value(); }, 15));
    ASSERT_TRUE(*taken);
    room = testsupport::openRoom(kind);
    ASSERT_TRUE(room && room->window());
    auto window = room->window();
    ASSERT_TRUE(run([&] { return xid(*window) && isViewable(xid(*window)); })) << "the room window never showed";
    settleLesson();
}

bool OnScreenLessonFixture::run(const std::function<bool()>& done, double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left < 0)
            return false;
        // A wait shorter than a step ends when it is up, not a step later.
        waitFor(done, std::min(0.05, left));
        advance(0.05);
        settle();
    }
    return true;
}

void OnScreenLessonFixture::settleLesson()
{
    double delay = std::max(platform::SimulatedMessagingService::shared()->deliveryDelay(),
        platform::SimulatedMediaService::shared()->deliveryDelay());
    advance(delay);
    advance(0.2);
    // The simulated services run on the manual clock: what they delivered
    // is handled now, and what it asked of the X server and the window
    // manager has come back once both connections are in step. A test
    // that waits for the manager to act waits for that itself.
    settle();
    settle();
}

testsupport::ScriptedLessonParticipant OnScreenLessonFixture::participant(const std::string& userId)
{
    return testsupport::ScriptedLessonParticipant(userId, testsupport::ScriptedLessonParticipant::Lesson::fromStoredAccess(),
        testsupport::ScriptedLessonParticipant::RoomMessages::Records, [this] { settleLesson(); });
}

void OnScreenLessonFixture::clickView(const platform::View& view)
{
    auto window = view.window();
    ASSERT_TRUE(window);
    // The click lands where the server shows the window: a window the
    // manager is still placing (a strip just shown, a window leaving full
    // screen) is where the program put it only once the manager is done,
    // which on a busy machine can take a while.
    // A managed window's X window is its content, the manager drawing the
    // title bar; without a manager it is the whole frame.
    const auto& layout = system().screenLayout();
    const auto placed = [&] {
        auto shown = rootGeometry(xid(*window));
        return shown == layout.rootRect(window->contentRectForFrameRect(window->frame()))
            || shown == layout.rootRect(window->frame());
    };
    ASSERT_TRUE(run(placed, 15)) << "the window never stood where the program put it: "
                                 << ::testing::PrintToString(rootGeometry(xid(*window))) << " against "
                                 << ::testing::PrintToString(layout.rootRect(window->frame()));
    platform::Point inWindow = view.convertPointToView(view.bounds().center(), nullptr);
    click(window->convertPointToScreen(inWindow));
}

namespace {

std::shared_ptr<platform::Button> buttonTagged(const std::shared_ptr<platform::View>& view, int tag)
{
    if (auto button = std::dynamic_pointer_cast<platform::Button>(view); button && button->tag() == tag)
        return button;
    for (const auto& sub : view->subviews())
        if (auto found = buttonTagged(sub, tag))
            return found;
    return nullptr;
}

} // namespace

std::shared_ptr<platform::Button> OnScreenLessonFixture::sheetButton(platform::Window& window, long response)
{
    auto sheet = window.attachedSheet();
    return sheet ? buttonTagged(sheet->contentView(), static_cast<int>(response)) : nullptr;
}

std::optional<platform::VideoFrame> OnScreenLessonFixture::capturedPicture()
{
    auto engine = std::dynamic_pointer_cast<platform::SimulatedRtcEngine>(AgoraManager::shareInstance()->agoraKit());
    if (!engine || !engine->state().screenCapture)
        return std::nullopt;
    const auto& capture = *engine->state().screenCapture;
    return platform::screenRegionGrab(capture.displayId, capture.region, capture.parameters.dimensions)();
}

void OnScreenLessonFixture::expectCaptureIsTheInsideOf(const platform::Rect& frame, double border)
{
    FrameCornerPatterns patterns(*this, frame, border);
    settle();
    auto picture = capturedPicture();
    ASSERT_TRUE(picture) << "nothing was captured";
    // The picture is the inside of the frame at one pixel a point: the
    // region may leave out a row at the top, and the encoder's even sides
    // one more.
    EXPECT_NEAR(picture->width, patterns.insideWidth(), 2);
    EXPECT_NEAR(picture->height, patterns.insideHeight(), 2);
    EXPECT_EQ(patterns.misplacedIn(*picture, 1, 0), "");
}

void OnScreenLessonFixture::pictureOfScreen(const std::string& name)
{
    auto pixels = screenshot(rootWindow());
    const int width = x11test::XvfbServer::kWidth;
    const int height = x11test::XvfbServer::kHeight;
    if (pixels.size() != static_cast<std::size_t>(width) * height)
        return;
    const char* folder = std::getenv("SAMPLE_PNG_DIR");
    auto path = (folder ? std::filesystem::path(folder) : tempDir()) / name;
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_RGB24, width,
            height, width * 4),
        cairo_surface_destroy);
    cairo_surface_write_to_png(surface.get(), path.c_str());
}
