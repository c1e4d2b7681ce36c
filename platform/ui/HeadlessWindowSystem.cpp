/*
 * A window system with no display, for tests. It starts with one 1440 by 900 screen, and it
 * records menus shown, links opened and the exit code instead of acting on them. Menu choices come
 * from answers queued beforehand, one per menu shown. Screen captures render the application's own
 * windows.
 */
#include "platform/ui/HeadlessWindowSystem.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WindowRenderer.h"

#include <algorithm>

namespace platform {

HeadlessWindowSystem::HeadlessWindowSystem() { setScreens({ Rect { 0, 0, 1440, 900 } }); }

// Screens are numbered from 1 in the given order, and only the first is passed true for the last
// argument.
void HeadlessWindowSystem::setScreens(const std::vector<Rect>& frames, double backingScaleFactor)
{
    m_screens.clear();
    std::uint32_t number = 1;
    for (const auto& frame : frames) {
        m_screens.push_back(std::make_shared<Screen>(frame, backingScaleFactor, number, number == 1));
        ++number;
    }
}

bool HeadlessWindowSystem::waitForEvents(RunLoopMode mode, double)
{
    // Whatever a test wants a tracking loop to see is queued before the loop
    // starts; let posted work run once and report that nothing more comes.
    RunLoop::main().runOnce(mode, 0);
    return false;
}

// Each call records the menu and its titles, with separators as "-", then takes the next queued
// answer. An empty queue or an empty answer means nothing was chosen.
std::optional<std::size_t> HeadlessWindowSystem::trackMenu(Menu& menu, Point screenLocation)
{
    MenuShowing showing { menu.weakAs<Menu>(), screenLocation, {} };
    for (const auto& item : menu.items())
        showing.titles.push_back(item->isSeparatorItem() ? std::string("-") : item->title());
    m_shownMenus.push_back(std::move(showing));
    if (m_menuAnswers.empty())
        return std::nullopt;
    auto answer = std::move(m_menuAnswers.front());
    m_menuAnswers.pop_front();
    return answer ? answer(menu) : std::nullopt;
}

bool HeadlessWindowSystem::openURL(const std::string& url)
{
    m_openedURLs.push_back(url);
    return true;
}

// Only records and logs the code; the process keeps running.
void HeadlessWindowSystem::terminate(int exitCode)
{
    m_terminationCode = exitCode;
    Log::write("application terminated with code " + std::to_string(exitCode));
}

// The application's window order is reversed before the windows are rendered into the rect at the
// given scale.
std::optional<ScreenPixels> HeadlessWindowSystem::captureScreenRect(const Rect& screenRect, double scale)
{
    auto windows = Application::shared().orderedWindows();
    std::reverse(windows.begin(), windows.end());
    return renderScreenRect(windows, screenRect, scale, 0xFF000000);
}

} // namespace platform
