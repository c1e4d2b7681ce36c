#pragma once

#include "app/LayoutRegistrations.h"
#include "platform/foundation/BackgroundQueue.h"
#include "platform/rtc/SimulatedMediaService.h"
#include "platform/rtc/SimulatedRtcEngine.h"
#include "platform/rtm/SimulatedMessagingService.h"
#include "platform/ui/Application.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "rooms/small_class/YBViewController.h"
#include "rooms/small_class/YBWindowController.h"
#include "services/api/LessonServiceAddress.h"
#include "services/api/QVHttpClient.h"
#include "services/api/QVRequestModel.h"
#include "services/roomstate/ZRVideoOperationManager.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/lesson/LessonFiles.h"
#include "tests/support/lesson/RoomOpener.h"
#include "tests/support/lesson/ScriptedLessonParticipant.h"
#include "tools/lesson-service/LessonService.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A whole small-class lesson in one process: the local lesson service, the
// lesson access taken by a code as the login road takes it, the room opened
// by its layout name through the test opener, and the lesson's other
// participants scripted through the simulated services. Lesson 9101 (see
// room-lessons.json): teacher 2001, assistant 2003, students 2010 to 2014;
// the lesson started a minute before the access was taken.
class SmallClassRoomFixture : public testsupport::ProcessFixture {
protected:
    static constexpr const char* kTeacherCode = "732001";
    static constexpr const char* kStudentCode = "732010";

    void SetUp() override
    {
        ProcessFixture::SetUp();
        m_ui.emplace();
        m_ui->setScreens({ { 0, 0, 1440, 900 } });
        platform::Application::shared().finishLaunching();
        registerApplicationLayouts();
        m_service = std::make_unique<lessonservice::LessonService>(testsupport::RoomLessons::load());
        ASSERT_TRUE(m_service->start(0));
        testsupport::pointClientAt(*m_service);
    }
    void TearDown() override
    {
        m_others.clear();
        m_room.reset();
        m_ui.reset();
        ProcessFixture::TearDown();
        m_service.reset();
    }

    // The lesson access of the user with `code`, as the login road leaves it.
    void takeAccess(const std::string& code)
    {
        std::optional<bool> taken;
        testsupport::takeLessonAccessByCode(code, [&](bool succeeded) { taken = succeeded; });
        ASSERT_TRUE(waitUntil([&] { return taken.has_value(); }));
        ASSERT_TRUE(*taken);
    }
    // Takes the access of `code` and opens the room on it.
    void openRoomAs(const std::string& code)
    {
        takeAccess(code);
        auto opened = testsupport::openRoom(testsupport::RoomKind::SmallClass);
        ASSERT_TRUE(opened);
        m_room = std::dynamic_pointer_cast<YBWindowController>(opened);
        ASSERT_TRUE(m_room);
        ASSERT_TRUE(m_room->ybVC());
        settle();
    }
    // Lets the simulated services deliver and the layout settle.
    void settle()
    {
        advance(std::max(platform::SimulatedMessagingService::shared()->deliveryDelay(),
            platform::SimulatedMediaService::shared()->deliveryDelay()));
        advance(0.2);
        m_ui->settle();
    }
    testsupport::ScriptedLessonParticipant& join(const std::string& userId)
    {
        m_others.push_back(std::make_unique<testsupport::ScriptedLessonParticipant>(userId,
            testsupport::ScriptedLessonParticipant::Lesson::fromStoredAccess(),
            testsupport::ScriptedLessonParticipant::RoomMessages::GroupCommands, [this] { settle(); }));
        m_others.back()->join();
        settle();
        return *m_others.back();
    }

    YBViewController& room() { return *m_room->ybVC(); }
    platform::Window& window() { return *m_room->window(); }
    const std::shared_ptr<YBWindowController>& windowController() { return m_room; }
    static ZRVideoOperationManager& state() { return *ZRVideoOperationManager::shareManager(); }
    platform::UIDriver& ui() { return *m_ui; }
    lessonservice::LessonService& service() { return *m_service; }
    static platform::SimulatedMediaService& media() { return *platform::SimulatedMediaService::shared(); }

    // Where the pictures of the room go: SAMPLE_PNG_DIR when set, so a
    // person can look at them, else the test's own folder.
    std::filesystem::path picturePath(const std::string& name) const
    {
        const char* directory = std::getenv("SAMPLE_PNG_DIR");
        return (directory ? std::filesystem::path(directory) : tempDir()) / name;
    }
    // The presence reports ("target action") the lesson service has received
    // so far, sorted: they travel on the HTTP worker, in no fixed order.
    std::vector<std::string> presence()
    {
        std::vector<std::string> reports;
        for (const auto& body : m_service->bodiesFor("Log/agoraLog"))
            if (body.is_object())
                reports.push_back(body.value("target_uid", std::string("?")) + " " + body.value("action", std::string("?")));
        std::sort(reports.begin(), reports.end());
        return reports;
    }
    // Waits for the HTTP worker to deliver `count` presence reports, then for
    // every exchange already started, so that a report more than expected is
    // among them too.
    std::vector<std::string> presenceOnceThereAre(std::size_t count)
    {
        waitUntil([&] { return m_service->bodiesFor("Log/agoraLog").size() >= count; }, 5);
        platform::BackgroundQueue::waitUntilEveryQueueIdle();
        return presence();
    }

private:
    std::optional<platform::UIDriver> m_ui;
    std::unique_ptr<lessonservice::LessonService> m_service;
    std::shared_ptr<YBWindowController> m_room;
    std::vector<std::unique_ptr<testsupport::ScriptedLessonParticipant>> m_others;
};
