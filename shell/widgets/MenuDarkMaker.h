#pragma once

#include "platform/foundation/NotificationCenter.h"

#include <memory>

namespace platform {
class Menu;
}

// Keeps a menu dark: darkens it, its submenus and theirs now and again each
// time the menu starts tracking, so submenus added later are dark as well.
// The menu is held weakly; dropping the maker stops the darkening.
class MenuDarkMaker {
public:
    explicit MenuDarkMaker(const std::shared_ptr<platform::Menu>& menu);
    ~MenuDarkMaker();
    MenuDarkMaker(const MenuDarkMaker&) = delete;
    MenuDarkMaker& operator=(const MenuDarkMaker&) = delete;

    // Sets the dark appearance on `menu` and every submenu below it.
    static void makeDark(platform::Menu& menu);

    // The menu's own dark flag: while set, a maker attached to the menu
    // keeps it dark; clearing it detaches the maker and the dark look.
    static void setDark(platform::Menu& menu, bool dark);
    static bool isDark(const platform::Menu& menu);

private:
    std::weak_ptr<platform::Menu> m_menu;
    platform::NotificationCenter::Token m_token { 0 };
};
