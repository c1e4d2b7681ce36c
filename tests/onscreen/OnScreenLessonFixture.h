#pragma once

#include "tests/support/x11/X11Fixture.h"

#include "platform/rtc/webrtc/VideoFrame.h"

#include "tests/support/lesson/RoomOpener.h"
#include "tests/support/lesson/ScriptedLessonParticipant.h"
#include "tools/lesson-service/LessonService.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class Button;
class View;
class WindowController;
} // namespace platform

// A lesson on a private X server with a window manager (Xvfb and openbox):
// this process is one participant, on screen, driven through XTest as a
// person would; the lesson service runs in the process. The media and
// messaging services are the simulated ones unless a test installs others
// before joining.
class OnScreenLessonFixture : public ManagedX11Fixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the lesson service; `configure` may set its servers first.
    void startLessonService(const std::function<void(lessonservice::LessonService&)>& configure = {});
    // Takes the lesson access with `code` and opens the room on screen.
    void join(testsupport::RoomKind kind, const std::string& code);
    // Lets the lesson run, on the manual clock and in real time alike, until
    // `done` holds or `seconds` of real time have passed.
    bool run(const std::function<bool()>& done, double seconds = 10);
    // Runs the lesson past the simulated services' delivery delays.
    void settleLesson();
    testsupport::ScriptedLessonParticipant participant(const std::string& userId);

    // Clicks the middle of `view` on the screen.
    void clickView(const platform::View& view);
    // The button of the sheet shown on `window` that answers `response`.
    std::shared_ptr<platform::Button> sheetButton(platform::Window& window, long response);
    // What the local share's capture sends now, grabbed as the media engine
    // was asked to; none while no capture runs.
    std::optional<platform::VideoFrame> capturedPicture();
    // Expects the capture to send what lies inside `frame` (screen
    // coordinates, its border `border` wide): patterns put at the frame's
    // inside corners arrive at the picture's corners.
    void expectCaptureIsTheInsideOf(const platform::Rect& frame, double border);
    // The whole screen as the server shows it, into the folder named by
    // SAMPLE_PNG_DIR (the test's own folder otherwise), to look at.
    void pictureOfScreen(const std::string& name);

    std::unique_ptr<lessonservice::LessonService> service;
    std::shared_ptr<platform::WindowController> room;
};
