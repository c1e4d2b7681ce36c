/*
 * Pops a menu up as a borderless pop-up-level window whose content view draws the menu with its
 * lit entry, then runs a modal event loop until an entry is chosen or the menu is dismissed. The
 * view holds references to the panel's Menu and its m_highlighted field, so it reads the highlight
 * live and highlight() only has to mark the window for redisplay. Pointer positions arrive in
 * screen coordinates with y growing upwards. They are turned into menu coordinates with y growing
 * downwards before being matched against Menu::itemRect. The destructor closes the window.
 */
#include "platform/ui/MenuPanel.h"

#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowRenderer.h"
#include "platform/ui/WindowSystem.h"

#include <algorithm>

namespace platform {

namespace {

// Draws the menu with its lit entry.
class MenuPanelView : public View {
public:
    MenuPanelView(Rect frame, Menu& menu, const std::optional<std::size_t>& highlighted)
        : View(frame)
        , m_menu(menu)
        , m_highlighted(highlighted)
    {
    }
    // Flipped so that y grows downwards, matching itemRect's origin at the menu's top left.
    bool isFlipped() const override { return true; }
    void draw(Painter& painter, const Rect&) override { drawMenu(m_menu, painter, m_highlighted); }

private:
    Menu& m_menu;
    // This refers to the panel's own field rather than a copy, which is why the panel's changes
    // show up at the next draw.
    const std::optional<std::size_t>& m_highlighted;
};

// Only pointer, drag and key-down events are requested during tracking.
constexpr EventMask kTrackedEvents = EventMasks::LeftMouseDown | EventMasks::LeftMouseUp | EventMasks::RightMouseDown
    | EventMasks::RightMouseUp | EventMasks::MouseMoved | EventMasks::LeftMouseDragged | EventMasks::RightMouseDragged
    | EventMasks::KeyDown;

// Keeps the panel on the screen that holds its corner.
Rect placeOnScreen(Rect frame)
{
    // Uses the first screen that holds the panel's top-left point; if no screen holds it, the
    // frame is returned unchanged.
    for (const auto& screen : Application::shared().windowSystem().screens()) {
        Rect area = screen->frame();
        if (!area.contains({ frame.x(), frame.maxY() - 1 }))
            continue;
        // Pulls the panel inside the screen; for example, on a screen spanning 0 to 1000, a
        // 300-wide panel at x 900 moves to 700. The max() pins a panel wider than the screen to
        // the left edge.
        double x = std::clamp(frame.x(), area.minX(), std::max(area.minX(), area.maxX() - frame.width()));
        double y = std::clamp(frame.y(), area.minY(), std::max(area.minY(), area.maxY() - frame.height()));
        return { x, y, frame.width(), frame.height() };
    }
    return frame;
}

} // namespace

MenuPanel::MenuPanel(Menu& menu, Point topLeftOnScreen)
    : m_menu(menu)
{
    Size size = menu.size();
    // The given point is the top left and screen y grows upwards, so the origin is y minus the
    // height; a top at 500 with height 65 puts the origin at 435.
    Rect frame = placeOnScreen({ topLeftOnScreen.x, topLeftOnScreen.y - size.height, size.width, size.height });
    m_window = create<Window>(frame, WindowStyle::Borderless);
    m_window->setLevel(WindowLevel::PopUpMenu);
    m_window->setHasShadow(true);
    m_window->setContentView(create<MenuPanelView>(Rect { 0, 0, size.width, size.height }, menu, m_highlighted));
}

MenuPanel::~MenuPanel()
{
    // Closing here removes the panel's window however tracking ended.
    if (m_window)
        m_window->close();
}

std::optional<std::size_t> MenuPanel::choosableItemAt(const Menu& menu, Point inMenu)
{
    for (std::size_t i = 0; i < menu.numberOfItems(); ++i) {
        Rect row = menu.itemRect(i);
        // The first row whose vertical span holds the point decides, and a separator or
        // unchoosable entry there gives nothing without searching further; points in the padding
        // match no row.
        if (inMenu.y >= row.minY() && inMenu.y < row.maxY() && inMenu.x >= 0 && inMenu.x < menu.size().width)
            return menu.canChoose(*menu.itemAtIndex(i)) ? std::optional(i) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::size_t> MenuPanel::track(const std::function<void(Window&)>& shown)
{
    m_window->orderFront();
    // The window is ordered in and drawn before `shown` runs, so the callback gets a window that
    // is already showing.
    m_window->display();
    if (shown)
        shown(*m_window);
    auto& application = Application::shared();
    // The loop ends with nothing when nextEvent answers no event.
    while (auto event = application.nextEvent(kTrackedEvents, -1, RunLoopMode::EventTracking)) {
        switch (handle(*event)) {
        case Outcome::Continue:
            break;
        case Outcome::Chosen:
            // Chosen only ever comes with an entry lit: keys require m_highlighted, and a release
            // sets it to the non-null entry under the pointer first.
            return m_highlighted;
        case Outcome::Dismissed:
            return std::nullopt;
        }
    }
    // No event can come any more.
    return std::nullopt;
}

MenuPanel::Outcome MenuPanel::handle(const Event& event)
{
    if (event.type() == EventType::KeyDown) {
        switch (event.keyCode()) {
        case KeyCode::Escape:
            return Outcome::Dismissed;
        case KeyCode::Return:
        case KeyCode::Space:
            // Return or Space with nothing lit keeps tracking.
            return m_highlighted ? Outcome::Chosen : Outcome::Continue;
        case KeyCode::Down:
            moveHighlight(1);
            return Outcome::Continue;
        case KeyCode::Up:
            moveHighlight(-1);
            return Outcome::Continue;
        default:
            return Outcome::Continue;
        }
    }
    Point screen = event.locationInScreen();
    const Rect& frame = m_window->frame();
    bool inside = frame.contains(screen);
    // x is measured from the left edge and y down from the top. With the frame's bottom at 435 and
    // height 65 (top at 500), a point at y 480 maps to 20, inside the first row, which spans 5 to
    // 27.
    auto at = inside ? choosableItemAt(m_menu, { screen.x - frame.x(), frame.maxY() - screen.y }) : std::nullopt;
    switch (event.type()) {
    case EventType::MouseMoved:
    case EventType::LeftMouseDragged:
    case EventType::RightMouseDragged:
        highlight(at);
        return Outcome::Continue;
    case EventType::LeftMouseDown:
    case EventType::RightMouseDown:
        highlight(at);
        // A press outside dismisses; a press inside only lights the entry, and the choice waits
        // for the release.
        return inside ? Outcome::Continue : Outcome::Dismissed;
    case EventType::LeftMouseUp:
    case EventType::RightMouseUp:
        // The release of the press that opened the menu lands outside it
        // (or on a separator) and leaves it open.
        highlight(at);
        return at ? Outcome::Chosen : Outcome::Continue;
    default:
        return Outcome::Continue;
    }
}

void MenuPanel::highlight(std::optional<std::size_t> index)
{
    // Skips the redraw when the lit entry does not change.
    if (index == m_highlighted)
        return;
    m_highlighted = index;
    m_window->setViewsNeedDisplay(true);
}

void MenuPanel::moveHighlight(int step)
{
    auto count = static_cast<long>(m_menu.numberOfItems());
    // With nothing lit, the search starts just outside the list, so Down lights the first
    // choosable entry and Up the last; with four entries, Up starts at 4 and checks 3 first.
    long index = m_highlighted ? static_cast<long>(*m_highlighted) : (step > 0 ? -1 : count);
    // Unchoosable entries are skipped, and there is no wrapping: at either end the highlight stays
    // as it was.
    for (long next = index + step; next >= 0 && next < count; next += step) {
        if (m_menu.canChoose(*m_menu.itemAtIndex(static_cast<std::size_t>(next)))) {
            highlight(static_cast<std::size_t>(next));
            return;
        }
    }
}

} // namespace platform
