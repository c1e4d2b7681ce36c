#pragma once

#include "app/LayoutRegistrations.h"
#include "platform/ui/Application.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "services/api/LessonServiceAddress.h"
#include "services/api/QVHttpClient.h"
#include "services/api/QVRequestModel.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/lesson/LessonFiles.h"
#include "tests/support/lesson/RoomOpener.h"
#include "tools/lesson-service/LessonService.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

namespace roomtest {

// One room, and the lesson code (of room-lessons.json) it is opened with.
struct RoomCase {
    const char* name;
    testsupport::RoomKind kind;
    const char* code;
};

inline void PrintTo(const RoomCase& room, std::ostream* out) { *out << room.name; }

// A test run for each room: the local lesson service with the rooms'
// lessons, the client pointed at it, and the room opened as the login road
// opens it.
class EveryRoomFixture : public testsupport::ProcessFixture, public ::testing::WithParamInterface<RoomCase> {
protected:
    void SetUp() override
    {
        ProcessFixture::SetUp();
        m_ui.emplace();
        platform::Application::shared().finishLaunching();
        registerApplicationLayouts();
        m_service = std::make_unique<lessonservice::LessonService>(testsupport::RoomLessons::load());
        ASSERT_TRUE(m_service->start(0));
        testsupport::pointClientAt(*m_service);
    }
    void TearDown() override
    {
        m_room.reset();
        m_ui.reset();
        ProcessFixture::TearDown();
        m_service.reset();
    }

    // Takes the lesson access of the room's code and opens the room; its
    // window, or null when either failed.
    std::shared_ptr<platform::Window> openAs(const RoomCase& room)
    {
        std::optional<bool> taken;
        testsupport::takeLessonAccessByCode(room.code, [&](bool succeeded) { taken = succeeded; });
        if (!waitUntil([&] { return taken.has_value(); }) || !*taken)
            return nullptr;
        m_room = testsupport::openRoom(room.kind);
        advance(0.5);
        m_ui->settle();
        return m_room ? m_room->window() : nullptr;
    }

    lessonservice::LessonService& service() { return *m_service; }
    platform::UIDriver& ui() { return *m_ui; }

private:
    std::optional<platform::UIDriver> m_ui;
    std::unique_ptr<lessonservice::LessonService> m_service;
    std::shared_ptr<platform::WindowController> m_room;
};

} // namespace roomtest
