/*
 * Builds one classroom video area as the whole content of a lesson window, together with the room
 * state around it, for the classroom view tests. SetUp prepares the driver, the application, the
 * local user "1" and the operation manager. makeArea must run before any test touches area or
 * window. Tests then mark users online with goOnline, lay out with layOut and read positions
 * through shown. The Listener stands in for the room controller and counts bar hides and big-view
 * clicks.
 */
#pragma once

#include "platform/ui/Application.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"
#include "rooms/classroom/CRUserVideoStream.h"
#include "rooms/classroom/CRView.h"
#include "rooms/classroom/CRViewDelegate.h"
#include "rooms/classroom/YBControlBarDelegate.h"
#include "services/account/QVAccount.h"
#include "services/roomstate/CROperationManager.h"
#include "tests/support/ProcessFixture.h"

#include <optional>
#include <string>
#include <vector>

// A classroom video area alone in a lesson window, with the users "1" (the
// local user) to "n" as the lesson's participants and a room controller
// that only records what the area tells it.
class CRViewFixture : public testsupport::ProcessFixture {
protected:
    struct Listener : CRViewDelegate, YBControlBarDelegate {
        int hidden { 0 };
        int clicks { 0 };
        void hiddenControlBar() override { ++hidden; }
        void clickBigView() override { ++clicks; }
    };

    void SetUp() override
    {
        ProcessFixture::SetUp();
        driver.emplace();
        platform::Application::shared().finishLaunching();
        QVAccount::saveUserID(std::string("1"));
        QVAccount::saveUserIdentity(std::string("1"));
        state = CROperationManager::shareManager();
        // The manager comes from shareManager rather than being made here, so it is passed through
        // cleanObject before each test uses it.
        state->cleanObject();
        listener = std::make_shared<Listener>();
    }
    void TearDown() override
    {
        // Released in reverse order of making: the area before the window that shows it, and both
        // before the driver and the process teardown.
        area.reset();
        window.reset();
        driver.reset();
        ProcessFixture::TearDown();
    }

    // The area in a window whose frame is `frame`, with `users` participants.
    void makeArea(int users, platform::Rect frame = { 100, 100, 1080, 702 })
    {
        window = platform::create<platform::Window>(platform::Rect {});
        window->setFrame(frame);
        window->makeKeyAndOrderFront();
        area = CRView::initWithFrame(window->contentView()->bounds(), listener);
        window->setContentView(area);
        std::vector<ZRUserInfoModel> list;
        for (int user = 1; user <= users; ++user) {
            ZRUserInfoModel model;
            model.uid = std::to_string(user);
            model.name = "User " + std::to_string(user);
            list.push_back(model);
        }
        area->initUserViewStream(list);
        // The page size starts at the number of whole 204-point slots the width holds. A 1080
        // frame gives 1080 / 204 = 5.29, truncated to 5, which the layout may still reduce.
        state->setMaxDisplayWidth(static_cast<std::int64_t>(frame.width()));
        state->setMaxDisplayCount(static_cast<std::int64_t>(frame.width() / 204));
        driver->settle();
    }
    void goOnline(const std::vector<std::string>& users, std::string lecturer = "1")
    {
        state->setOnlineUsers(users);
        state->setLecturerID(lecturer);
    }
    void layOut()
    {
        area->updateUserStreamLayout();
        driver->settle();
    }
    std::shared_ptr<CRUserVideoStream> tile(const std::string& user) { return area->tileFor(user); }
    // Where a view shows in the area, from its top left; nothing while hidden.
    std::optional<platform::Rect> shown(const std::shared_ptr<platform::View>& view)
    {
        // Reports nothing for a null view, a view hidden itself or through an ancestor, or a view
        // in no superview, so a tile taken out of the area counts as not shown.
        if (!view || view->isHiddenOrHasHiddenAncestor() || !view->superview())
            return std::nullopt;
        return view->superview()->convertRectToView(view->frame(), area.get());
    }
    platform::Event mouse(platform::EventType type, platform::Point inWindow)
    {
        return platform::Event::mouse(type, inWindow, window);
    }

    std::optional<platform::UIDriver> driver;
    std::shared_ptr<CROperationManager> state;
    std::shared_ptr<Listener> listener;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<CRView> area;
};
