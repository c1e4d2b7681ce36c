/*
 * Builds and pops up a dark device menu. createMenu keeps the item list and rebuilds the entries
 * from it, tagging each entry with its item's index. clickItem maps a chosen entry back to its
 * item through that tag and hands a copy to the callback, and updateItemStatusImage sets the ticks
 * again from the stored state. The menu is made in initialize and is made dark whenever a non-null
 * menu is set.
 */
#include "shell/widgets/MenuView.h"

#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "shell/widgets/MenuDarkMaker.h"

using namespace platform;

MenuView::MenuView() = default;
MenuView::~MenuView() = default;

void MenuView::initialize()
{
    View::initialize();
    auto menu = create<Menu>("MENU");
    // With auto-enabling off, the enabled flag that createMenu sets on each entry stays as it is
    // set.
    menu->setAutoenablesItems(false);
    setSMenu(menu);
}

void MenuView::setSMenu(std::shared_ptr<Menu> menu)
{
    m_sMenu = std::move(menu);
    setDark(m_sMenu != nullptr);
}

bool MenuView::isDark() const { return m_sMenu && MenuDarkMaker::isDark(*m_sMenu); }

void MenuView::setDark(bool dark)
{
    if (m_sMenu)
        MenuDarkMaker::setDark(*m_sMenu, dark);
}

const char* MenuView::tickImageName(bool chosen) { return chosen ? "menu_arrow_icon" : "menu_arrow_no_icon"; }

void MenuView::createMenu(const std::vector<AgoraRtcDeviceInfo>& items)
{
    // The list is stored even when there is no menu to fill.
    m_dataArray = items;
    if (!m_sMenu)
        return;
    m_sMenu->removeAllItems();
    for (std::size_t index = 0; index < items.size(); ++index) {
        const auto& item = items[index];
        // The action holds the view weakly, and each entry is titled with its device name.
        auto entry = std::make_shared<MenuItem>(item.deviceName, bindAction(weakAs<MenuView>(), &MenuView::clickItem), "");
        entry->setEnabled(item.enable);
        entry->setTag(static_cast<int>(index));
        // Example: items [heading, A, B, heading, C] give heading, A, B, separator, heading, C,
        // with tags 0 to 4 on the non-separator entries.
        if (item.enable) {
            entry->setIndentationLevel(0);
            entry->setImage(Image::named(tickImageName(item.state)));
        } else if (index > 0) {
            // Every heading but the first starts a new group.
            m_sMenu->addItem(MenuItem::separator());
        }
        m_sMenu->addItem(entry);
    }
}

void MenuView::showSelectMenu(View&) { }

void MenuView::showSelectMenu(View& view, Point location)
{
    if (m_sMenu)
        m_sMenu->popUp(nullptr, location, &view);
}

long MenuView::getMenuItemsCount() const { return m_sMenu ? static_cast<long>(m_sMenu->numberOfItems()) : 0; }

void MenuView::clickItem(MenuItem& entry)
{
    if (entry.tag() < 0 || static_cast<std::size_t>(entry.tag()) >= m_dataArray.size())
        return;
    auto& item = m_dataArray[static_cast<std::size_t>(entry.tag())];
    // Only the chosen item is set here; the other items keep their state.
    item.state = true;
    // A copy: the callback may rebuild the menu and with it the list.
    auto chosen = item;
    if (m_getSelectedItemObject)
        m_getSelectedItemObject(chosen);
}

void MenuView::updateItemStatusImage()
{
    // Returns when the menu has more entries than the list has items, which separators can cause:
    // three items and one separator give four entries.
    if (!m_sMenu || m_dataArray.size() < m_sMenu->numberOfItems())
        return;
    for (const auto& entry : m_sMenu->items()) {
        if (!entry->isEnabled() || entry->isSeparatorItem())
            continue;
        if (entry->tag() >= 0 && static_cast<std::size_t>(entry->tag()) < m_dataArray.size())
            entry->setImage(Image::named(tickImageName(m_dataArray[static_cast<std::size_t>(entry->tag())].state)));
    }
}
