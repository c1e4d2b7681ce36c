/*
 * A fixture that extends the lesson fixture with a headless interface driver and a single 1440 by
 * 900 screen. It saves identity "1" and teacher id 1001, then starts the video class with its own
 * view. makeTile builds a video tile bound to the engine the way the room binds it. Every tile is
 * hosted in one window made on first use. markCalls and callsSinceMark let a test look only at the
 * engine calls made after a chosen point.
 */
#pragma once

#include "platform/ui/Application.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"
#include "rooms/classroom/CRUserInfoView.h"
#include "rooms/classroom/CRUserVideoStream.h"
#include "services/realtime/AgoraManager.h"
#include "tests/services/realtime/LessonFixture.h"

#include <algorithm>
#include <optional>

// A joined lesson (the local teacher 1001, students 2002 and 3003) with the
// headless interface running, and tiles as the video area makes them.
class TileFixture : public LessonFixture {
protected:
    void SetUp() override
    {
        // The base setup runs first so the lesson exists before the driver and the video class
        // start.
        LessonFixture::SetUp();
        driver.emplace();
        platform::Application::shared().finishLaunching();
        driver->setScreens({ { 0, 0, 1440, 900 } });
        QVAccount::saveUserIdentity(std::string("1"));
        QVSecretKeyManager::shareManager()->setTeacher_id(std::string("1001"));
        AgoraManager::shareInstance()->startVideoClassModel(ownVideo, true, nullptr);
        // Lets pending interface work finish, so each test begins from a settled state.
        settle();
    }
    void TearDown() override
    {
        // The driver is dropped before the base teardown, the reverse of the setup order.
        driver.reset();
        LessonFixture::TearDown();
    }

    // A tile for `userID` in a window, its video bound as the room binds it.
    std::shared_ptr<CRUserVideoStream> makeTile(const std::string& userID, platform::Rect frame = { 0, 0, 200, 112 })
    {
        auto tile = platform::create<CRUserVideoStream>();
        // Only 1001 is treated as the owner and bound to the local canvas. Every other id is
        // parsed with std::stoull and bound as a remote canvas, so ids must be numeric.
        tile->setIsOwner(userID == "1001");
        tile->setUserID(userID);
        tile->infoView()->updateNameLabel("User " + userID);
        tile->infoView()->setCurrentUserID(userID);
        if (userID == "1001")
            AgoraManager::shareInstance()->updateLocalCanvasView(tile->streamView());
        else
            AgoraManager::shareInstance()->setRemoteVideoCanvas(std::stoull(userID), tile->streamView());
        // One window is shared by every tile made during a test.
        if (!window) {
            window = platform::create<platform::Window>(platform::Rect { 100, 100, 800, 500 });
            window->makeKeyAndOrderFront();
        }
        tile->setFrame(frame);
        window->contentView()->addSubview(tile);
        return tile;
    }

    // The engine calls made from now on.
    void markCalls() { m_mark = media().engine()->calls().size(); }
    std::vector<std::string> callsSinceMark() const
    {
        const auto& calls = media().engine()->calls();
        // The mark is clamped to the current size, so if the call list shrank after markCalls the
        // result is empty rather than starting past the end.
        return { calls.begin() + static_cast<std::ptrdiff_t>(std::min(m_mark, calls.size())), calls.end() };
    }
    platform::SimulatedMediaService& media() const { return *platform::SimulatedMediaService::shared(); }

    std::optional<platform::UIDriver> driver;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::View> ownVideo = platform::create<platform::View>();

private:
    // Count of engine calls at the last markCalls; zero means every call counts.
    std::size_t m_mark { 0 };
};
