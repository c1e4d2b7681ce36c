/*
 * Darkens a menu tree and keeps it dark by darkening it again each time the menu starts tracking.
 * The maker lives on the menu as an attachment under one key, so setting the flag replaces any
 * earlier maker. Clearing the flag drops the maker, and its destructor removes its observer.
 */
#include "shell/widgets/MenuDarkMaker.h"

#include "platform/ui/Menu.h"

using namespace platform;

MenuDarkMaker::MenuDarkMaker(const std::shared_ptr<Menu>& menu)
    : m_menu(menu)
{
    // A null menu gets no observer, so the token stays 0 and the destructor removes nothing.
    if (!menu)
        return;
    makeDark(*menu);
    m_token = NotificationCenter::defaultCenter().addObserver(
        this, Menu::DidBeginTrackingNotification,
        [weakMenu = m_menu](const Notification&) {
            // The lambda captures the weak pointer, not the maker, so a menu that is already gone
            // is skipped.
            if (auto tracked = weakMenu.lock())
                makeDark(*tracked);
        },
        menu.get());
}

MenuDarkMaker::~MenuDarkMaker()
{
    if (m_token)
        NotificationCenter::defaultCenter().removeObserver(m_token);
}

namespace {

constexpr const char* kDarkMakerKey = "MenuDarkMaker";

} // namespace

void MenuDarkMaker::setDark(Menu& menu, bool dark)
{
    // Dropping the old attachment first destroys any earlier maker, so a menu holds at most one
    // maker here.
    menu.setAttachment(kDarkMakerKey, nullptr);
    menu.setDarkAppearance(false);
    if (dark)
        menu.setAttachment(kDarkMakerKey, std::make_shared<MenuDarkMaker>(menu.sharedAs<Menu>()));
}

bool MenuDarkMaker::isDark(const Menu& menu) { return menu.attachment(kDarkMakerKey) != nullptr; }

void MenuDarkMaker::makeDark(Menu& menu)
{
    menu.setDarkAppearance(true);
    // The check against the menu itself stops a submenu that is its own parent from recursing
    // without end.
    for (const auto& item : menu.items())
        if (auto submenu = item->submenu(); submenu && submenu.get() != &menu)
            makeDark(*submenu);
}
