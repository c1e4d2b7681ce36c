#pragma once

#include "app/ClientLaunch.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowSystem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "services/api/LessonServiceAddress.h"
#include "services/api/QVHttpClient.h"
#include "services/api/QVRequestModel.h"
#include "shell/login/ColorButton.h"
#include "shell/login/LessonCodeField.h"
#include "shell/login/LoginView.h"
#include "shell/login/ViewController.h"
#include "shell/messages/CustomTipsHUD.h"
#include "shell/messages/OverlayView.h"
#include "shell/messages/ToastUtils.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/lesson/RoomOpener.h"
#include "tools/lesson-service/LessonService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace clienttest {

// The lesson the client tests run against: meeting 9001 with a teacher
// (731001) and a student (731010), and meeting 9002 (student 731020), whose
// access answer has no channel key.
inline lessonservice::LessonFile testLesson()
{
    // The source path the compiler saw may be relative to the build folder
    // (a compiler cache rewrites it); the resources folder lies beside the tests.
    std::filesystem::path file = std::filesystem::path(__FILE__).parent_path() / "test-lesson.json";
    if (!std::filesystem::exists(file))
        file = platform::Bundle::main().resourcesDirectory().parent_path() / "tests" / "app" / "test-lesson.json";
    std::string error;
    auto lesson = lessonservice::LessonFile::load(file, error);
    EXPECT_TRUE(lesson) << error;
    return lesson.value_or(lessonservice::LessonFile {});
}

// The test lesson with meeting 9001 started, long, and closing only at its
// end, so that a headless client stays in its room until it leaves.
inline lessonservice::LessonFile startedLesson()
{
    auto lesson = testLesson();
    auto& meeting = lesson.meetings["9001"];
    meeting["start_in_seconds"] = 0;
    meeting["duration"] = "600";
    meeting["forceclose"] = "0";
    return lesson;
}

// A whole client, started the way the program starts it, on the headless
// window system against the local lesson service in this process.
class ClientTest : public testsupport::ProcessFixture {
protected:
    void SetUp() override
    {
        ProcessFixture::SetUp();
        m_ui.emplace();
    }

    void TearDown() override
    {
        m_launch.reset();
        m_ui.reset();
        ProcessFixture::TearDown();
        m_service.reset();
    }

    void startService(lessonservice::LessonFile lesson = testLesson())
    {
        m_service = std::make_unique<lessonservice::LessonService>(std::move(lesson));
        ASSERT_TRUE(m_service->start(0));
        testsupport::pointClientAt(*m_service);
    }

    // The service stopped: nothing answers at its address any more.
    void stopService() { m_service->stop(); }

    void startClient(const std::vector<std::string>& links = {})
    {
        m_launch = ClientLaunch::start(links);
        ui().settle();
    }

    platform::UIDriver& ui() { return *m_ui; }
    lessonservice::LessonService& service() { return *m_service; }
    const std::shared_ptr<ClientLaunch>& client() const { return m_launch; }
    ViewController& login() { return *m_launch->loginController(); }
    LoginView& panel() { return *login().loginView(); }
    platform::Window& loginWindow() { return *m_launch->loginWindow(); }
    platform::TextField& codeField() { return *panel().lessonCodeField()->textFieldCode(); }
    ColorButton& joinButton() { return *panel().buttonJoin(); }

    // The lesson room's window, once the road has made it.
    std::shared_ptr<platform::Window> roomWindow()
    {
        auto controller = m_launch ? login().crVideoWC() : nullptr;
        return controller && controller->isWindowLoaded() ? controller->window() : nullptr;
    }
    bool roomShown()
    {
        auto room = roomWindow();
        return room && room->isVisible();
    }

    void typeCodeAndJoin(const std::string& code)
    {
        ui().click(codeField());
        ui().type(code);
        ui().click(joinButton());
    }

    // Runs the main loop until the road has reached the room or has given up
    // (its toast is taken away); the clock does not move.
    bool waitForRoadEnd()
    {
        return waitUntil([&] { return roomShown() || log().contains("toasts removed"); });
    }

    // The paths the client has asked for, in order.
    std::vector<std::string> requestedPaths() const
    {
        std::vector<std::string> paths;
        for (const auto& request : m_service->requests())
            paths.push_back(request.path);
        return paths;
    }

    platform::HeadlessWindowSystem& system() { return ui().system(); }

    // The timed message on screen in the login window, if any.
    std::optional<std::string> shownMessage()
    {
        auto overlay = CustomTipsHUD::heldOverlay();
        if (!overlay || !overlay->isOverlay() || overlay->isHiddenOrHasHiddenAncestor()
            || overlay->window().get() != &loginWindow())
            return std::nullopt;
        return overlay->labelString();
    }

    // The toast on screen, if any.
    std::optional<std::string> shownToast()
    {
        auto toasts = ToastUtils::toasts();
        if (toasts.empty() || !toasts.back()->window() || !toasts.back()->window()->isVisible())
            return std::nullopt;
        return toasts.back()->stringValue();
    }

private:
    std::optional<platform::UIDriver> m_ui;
    std::unique_ptr<lessonservice::LessonService> m_service;
    std::shared_ptr<ClientLaunch> m_launch;
};

} // namespace clienttest
