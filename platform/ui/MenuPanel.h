#pragma once

#include "platform/foundation/Geometry.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

class Event;
class Menu;
class Window;

// A menu popped up on a display: a borderless window at the pop-up level
// that draws the menu and follows the pointer and the keys until an entry is
// chosen (a click on it, or a press dragged onto it and released there) or
// the menu is dismissed (a press outside it, Escape). Back ends that show
// windows on a display run their pop-up menus through it.
class MenuPanel {
public:
    // The panel's window is made at once, so that a back end can prepare it
    // before it shows.
    MenuPanel(Menu& menu, Point topLeftOnScreen);
    ~MenuPanel();
    MenuPanel(const MenuPanel&) = delete;
    MenuPanel& operator=(const MenuPanel&) = delete;

    std::shared_ptr<Window> window() const { return m_window; }
    // Shows the panel and tracks until an entry is chosen (its index) or the
    // menu is dismissed (nothing). `shown` runs once the panel is ordered in.
    std::optional<std::size_t> track(const std::function<void(Window&)>& shown = {});

    // The entry that can be chosen at `inMenu` (from the menu's top left, y
    // growing downwards), if any.
    static std::optional<std::size_t> choosableItemAt(const Menu& menu, Point inMenu);

private:
    enum class Outcome { Continue, Chosen, Dismissed };
    Outcome handle(const Event& event);
    void highlight(std::optional<std::size_t> index);
    void moveHighlight(int step);

    Menu& m_menu;
    std::shared_ptr<Window> m_window;
    std::optional<std::size_t> m_highlighted;
};

} // namespace platform
