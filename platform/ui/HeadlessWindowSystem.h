#pragma once

#include "platform/ui/WindowSystem.h"

#include <deque>
#include <functional>

namespace platform {

// The window system of tests and of runs without a display: windows are
// records, screens are whatever the test sets, the pointer is where the test
// put it, menus are answered by answers the test queued, and opening an
// address or ending the process is recorded instead of done.
class HeadlessWindowSystem final : public WindowSystem {
public:
    // One 1440 by 900 screen at scale 1.
    HeadlessWindowSystem();

    // --- screens
    // The first frame is the menu-bar screen; display numbers count from 1.
    void setScreens(const std::vector<Rect>& frames, double backingScaleFactor = 1);
    void setScreens(std::vector<std::shared_ptr<Screen>> screens) { m_screens = std::move(screens); }

    // --- pointer
    void setMouseLocation(Point screenPoint) { m_mouse = screenPoint; }
    void pointerMoved(Point screenPoint) override { m_mouse = screenPoint; }
    std::shared_ptr<Cursor> currentCursor() const { return m_cursor; }

    // --- menus: each pop-up takes the oldest queued answer; without one it is dismissed.
    using MenuAnswer = std::function<std::optional<std::size_t>(Menu& menu)>;
    void answerNextMenu(MenuAnswer answer) { m_menuAnswers.push_back(std::move(answer)); }
    std::size_t pendingMenuAnswers() const { return m_menuAnswers.size(); }
    // The menus popped up so far, oldest first, with where they stood.
    struct MenuShowing {
        std::weak_ptr<Menu> menu;
        Point screenLocation;
        std::vector<std::string> titles;
    };
    const std::vector<MenuShowing>& shownMenus() const { return m_shownMenus; }

    // --- what would have left the process
    const std::vector<std::string>& openedURLs() const { return m_openedURLs; }
    std::optional<int> terminationCode() const { return m_terminationCode; }
    void resetTerminationCode() { m_terminationCode.reset(); }

    // --- WindowSystem
    std::vector<std::shared_ptr<Screen>> screens() override { return m_screens; }
    void windowDidChange(Window&, WindowChange) override { }
    Point mouseLocation() override { return m_mouse; }
    void setCursor(const std::shared_ptr<Cursor>& cursor) override { m_cursor = cursor; }
    bool waitForEvents(RunLoopMode mode, double timeoutSeconds) override;
    std::optional<std::size_t> trackMenu(Menu& menu, Point screenLocation) override;
    bool openURL(const std::string& url) override;
    std::string pasteboardString() override { return m_pasteboard; }
    void setPasteboardString(const std::string& text) override { m_pasteboard = text; }
    void terminate(int exitCode) override;
    // The application's visible windows drawn back to front over a black desktop.
    std::optional<ScreenPixels> captureScreenRect(const Rect& screenRect, double scale) override;

private:
    std::vector<std::shared_ptr<Screen>> m_screens;
    Point m_mouse;
    std::shared_ptr<Cursor> m_cursor;
    std::deque<MenuAnswer> m_menuAnswers;
    std::vector<MenuShowing> m_shownMenus;
    std::vector<std::string> m_openedURLs;
    std::optional<int> m_terminationCode;
    std::string m_pasteboard;
};

} // namespace platform
