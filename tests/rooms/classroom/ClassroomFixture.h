#pragma once

#include "platform/foundation/BackgroundQueue.h"
#include "platform/rtc/SimulatedMediaService.h"
#include "platform/rtm/SimulatedMessagingService.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"
#include "rooms/classroom/CRUserVideoStream.h"
#include "rooms/classroom/CRView.h"
#include "rooms/classroom/CRViewController.h"
#include "rooms/classroom/CRWindowController.h"
#include "services/api/LessonServiceAddress.h"
#include "services/api/QVHttpClient.h"
#include "services/api/QVRequestModel.h"
#include "services/roomstate/CROperationManager.h"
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

// The classroom opened as the login road opens it, against the local lesson
// service, in the room lesson (meeting 9101: teacher 2001, assistant 2003,
// students 2010 to 2014), joined a minute after its start unless a test says
// otherwise; the other
// participants are scripted through the simulated services.
class ClassroomFixture : public testsupport::ProcessFixture {
protected:
    static constexpr std::int64_t JoinedAfterSeconds = 60;
    // The lesson's start is 60 s before the service's; the client joins this
    // many seconds after it (set before join()).
    std::int64_t joinedAfter { JoinedAfterSeconds };

    void SetUp() override
    {
        ProcessFixture::SetUp();
        ui.emplace();
        platform::Application::shared().finishLaunching();
        auto& layouts = platform::LayoutRegistry::shared();
        layouts.registerWindowController("CRWindowController", [] { return platform::create<CRWindowController>(); });
        layouts.registerViewController("CRViewController", [] { return platform::create<CRViewController>(); });
        service = std::make_unique<lessonservice::LessonService>(testsupport::RoomLessons::load());
        ASSERT_TRUE(service->start(0));
        service->setClock([this, start = service->startedAt()] { return start - 60 + joinedAfter; });
        testsupport::pointClientAt(*service);
    }
    void TearDown() override
    {
        room.reset();
        ui.reset();
        ProcessFixture::TearDown();
        service.reset();
    }

    // Takes the lesson access with `code` and opens the classroom.
    void join(const std::string& code)
    {
        std::optional<bool> taken;
        testsupport::takeLessonAccessByCode(code, [&](bool succeeded) { taken = succeeded; });
        ASSERT_TRUE(waitUntil([&] { return taken.has_value(); }));
        ASSERT_TRUE(*taken);
        room = std::dynamic_pointer_cast<CRWindowController>(testsupport::openRoom(testsupport::RoomKind::Classroom));
        ASSERT_TRUE(room);
        settle();
    }
    // Runs the loop past the services' delivery delays.
    void settle()
    {
        advance(std::max(platform::SimulatedMessagingService::shared()->deliveryDelay(),
            platform::SimulatedMediaService::shared()->deliveryDelay()));
        advance(0.2);
        ui->settle();
    }
    testsupport::ScriptedLessonParticipant participant(const std::string& userId)
    {
        return testsupport::ScriptedLessonParticipant(userId, testsupport::ScriptedLessonParticipant::Lesson::fromStoredAccess(),
            testsupport::ScriptedLessonParticipant::RoomMessages::Records, [this] { settle(); });
    }

    std::shared_ptr<CRViewController> controller() const { return room->ybVC(); }
    std::shared_ptr<CRView> area() const { return controller()->existingVideoView(); }
    std::shared_ptr<platform::Window> window() const { return room->window(); }
    std::shared_ptr<CROperationManager> state() const { return CROperationManager::shareManager(); }
    std::shared_ptr<CRUserVideoStream> tile(const std::string& user) const { return area() ? area()->tileFor(user) : nullptr; }
    const std::vector<std::string>& online() const { return state()->onlineUsers(); }

    // The presence reports the service has received, as (action, target, reporter),
    // in the order they arrived (the exchanges run side by side, so any order);
    // waits for `count` of them, then for every exchange already started, so
    // that a report more than expected is among them too.
    std::vector<std::vector<std::string>> presence(std::size_t count)
    {
        waitUntil([&] { return service->bodiesFor("Log/agoraLog").size() >= count; }, 5);
        platform::BackgroundQueue::waitUntilEveryQueueIdle();
        std::vector<std::vector<std::string>> reports;
        for (const auto& body : service->bodiesFor("Log/agoraLog")) {
            EXPECT_EQ(body.value("meeting_id", ""), "9101");
            reports.push_back({ body.value("action", ""), body.value("target_uid", ""), body.value("upload_uid", "") });
        }
        return reports;
    }

    // Where the pictures of the room go: SAMPLE_PNG_DIR when set, so a
    // person can look at them, else the test's own folder.
    std::filesystem::path picturePath(const std::string& name) const
    {
        const char* directory = std::getenv("SAMPLE_PNG_DIR");
        return (directory ? std::filesystem::path(directory) : tempDir()) / name;
    }

    std::optional<platform::UIDriver> ui;
    std::unique_ptr<lessonservice::LessonService> service;
    std::shared_ptr<CRWindowController> room;
};
