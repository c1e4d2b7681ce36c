/*
 * Manages a menu's ordered list of shared item pointers, and each item holds a weak back reference
 * to the menu it sits in. Inserting an item takes it out of any other menu first. size and
 * itemRect are recomputed from titles and fixed row heights on every call. popUp turns the point
 * into screen coordinates and shifts it so the positioning entry lines up. It then brackets the
 * window system's modal trackMenu with the tracking notifications and the m_tracking flag, and
 * finally runs the chosen entry through performActionForItemAtIndex.
 */
#include "platform/ui/Menu.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSystem.h"

#include <algorithm>
#include <cmath>

namespace platform {

MenuItem::MenuItem(std::string title, Action action, std::string keyEquivalent)
    : m_title(std::move(title))
    , m_keyEquivalent(std::move(keyEquivalent))
    , m_action(std::move(action))
{
}

std::shared_ptr<MenuItem> MenuItem::separator()
{
    // The separator is both flagged and disabled, so canChoose rejects it and the geometry gives
    // it separator height.
    auto item = std::make_shared<MenuItem>();
    item->m_separator = true;
    item->m_enabled = false;
    return item;
}

Menu::Menu(std::string title)
    : m_title(std::move(title))
{
}

void Menu::addItem(const std::shared_ptr<MenuItem>& item) { insertItem(item, m_items.size()); }

void Menu::insertItem(const std::shared_ptr<MenuItem>& item, std::size_t index)
{
    if (!item)
        return;
    // An item still sitting in another menu is removed from that one first, which keeps both lists
    // and the back reference consistent.
    if (auto old = item->menu(); old && old.get() != this)
        old->removeItem(item);
    // An index past the end is clamped, so the item is appended; for example, index 10 in a
    // three-entry menu inserts at position 3.
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_items.size())), item);
    // weakAs answers an empty reference while no shared pointer owns the menu, so the item's
    // menu() would then be null.
    item->setMenu(weakAs<Menu>());
}

void Menu::removeItem(const std::shared_ptr<MenuItem>& item)
{
    auto it = std::find(m_items.begin(), m_items.end(), item);
    if (it == m_items.end())
        return;
    (*it)->setMenu({});
    m_items.erase(it);
}

void Menu::removeAllItems()
{
    for (auto& item : m_items)
        item->setMenu({});
    m_items.clear();
}

std::shared_ptr<MenuItem> Menu::itemAtIndex(std::size_t index) const
{
    // An index past the end answers null instead of throwing.
    return index < m_items.size() ? m_items[index] : nullptr;
}

std::shared_ptr<MenuItem> Menu::itemWithTag(int tag) const
{
    // Returns the first match in list order, so later items with the same tag cannot be found this
    // way.
    for (auto& item : m_items)
        if (item->tag() == tag)
            return item;
    return nullptr;
}

std::shared_ptr<MenuItem> Menu::itemWithTitle(const std::string& title) const
{
    for (auto& item : m_items)
        if (item->title() == title)
            return item;
    return nullptr;
}

std::optional<std::size_t> Menu::indexOfItem(const std::shared_ptr<MenuItem>& item) const
{
    auto it = std::find(m_items.begin(), m_items.end(), item);
    if (it == m_items.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - m_items.begin());
}

std::shared_ptr<void> Menu::attachment(const std::string& key) const
{
    auto found = m_attachments.find(key);
    return found == m_attachments.end() ? nullptr : found->second;
}

void Menu::setAttachment(const std::string& key, std::shared_ptr<void> value)
{
    // The old value goes only after the table is consistent again, since its
    // destructor may use the menu.
    std::shared_ptr<void> old;
    auto found = m_attachments.find(key);
    if (found != m_attachments.end()) {
        old = std::move(found->second);
        m_attachments.erase(found);
    }
    // A null value only detaches, so no entry is stored and attachment() answers null for that key
    // either way.
    if (value)
        m_attachments.emplace(key, std::move(value));
}

bool Menu::canChoose(const MenuItem& item) const
{
    if (item.isSeparatorItem())
        return false;
    // With autoenabling, an enabled item with neither an action nor a submenu cannot be chosen;
    // without it, the enabled flag alone decides, even for an item with no action.
    return m_autoenables ? (item.isEnabled() && (item.action() || item.submenu())) : item.isEnabled();
}

bool Menu::popUp(const std::shared_ptr<MenuItem>& positioningItem, Point location, View* view)
{
    // Keeps the menu owned for the whole call, including the modal loop and the chosen action.
    auto self = sharedAs<Menu>();
    Point screen = location;
    if (view) {
        // Converting to the null view gives window coordinates; a view outside any window uses
        // those directly as screen coordinates.
        Point inWindow = view->convertPointToView(location, nullptr);
        auto window = view->window();
        screen = window ? window->convertPointToScreen(inWindow) : inWindow;
    }
    // Raise the menu so that the positioning entry lands on the point.
    std::size_t index = 0;
    if (positioningItem)
        index = indexOfItem(positioningItem).value_or(0);
    // "above" is the distance from the first entry's top to the positioning entry's top. With two
    // ordinary entries before it, itemRect(2).y is 49 and itemRect(0).y is 5, so the menu is
    // raised by 44, since screen y grows upwards.
    double above = m_items.empty() ? 0 : itemRect(index).y() - itemRect(0).y();
    Point firstEntry { screen.x, screen.y + above };

    // The flag is set and the begin notification posted before trackMenu, and both are undone
    // after it returns, so observers see isTracking true only between the two notifications.
    m_tracking = true;
    NotificationCenter::defaultCenter().post(DidBeginTrackingNotification, this);
    auto chosen = Application::shared().windowSystem().trackMenu(*this, firstEntry);
    m_tracking = false;
    NotificationCenter::defaultCenter().post(DidEndTrackingNotification, this);
    if (!chosen)
        return false;
    // The chosen index is checked again, so an entry that cannot be chosen still makes popUp
    // answer false.
    return performActionForItemAtIndex(*chosen);
}

bool Menu::performActionForItemAtIndex(std::size_t index)
{
    auto item = itemAtIndex(index);
    if (!item || !canChoose(*item)) {
        Log::write("menu: entry " + std::to_string(index) + " of \"" + m_title + "\" cannot be chosen");
        return false;
    }
    // An entry with a submenu but no action is choosable, sends nothing and still answers true.
    if (item->action())
        Application::shared().sendAction(item->action(), *item);
    return true;
}

Size Menu::size() const
{
    // The width is at least 120, and each entry needs 20 + 10 per indentation level + 18 with an
    // image + title width + 24. A 60-wide title at level 1 with no image needs 114, so the width
    // stays 120. The result is rounded up.
    double width = 120;
    for (const auto& item : m_items) {
        if (item->isSeparatorItem())
            continue;
        double text = measureSingleLine(item->title(), Font::menuFont(14)).width;
        double image = item->image() ? 18 : 0;
        width = std::max(width, 20 + item->indentationLevel() * 10 + image + text + 24);
    }
    // Top and bottom padding plus the rows: two entries and one separator give 10 + 22 + 22 + 11 =
    // 65.
    double height = 2 * kVerticalPadding;
    for (const auto& item : m_items)
        height += item->isSeparatorItem() ? kSeparatorHeight : kItemHeight;
    return { std::ceil(width), height };
}

Rect Menu::itemRect(std::size_t index) const
{
    double y = kVerticalPadding;
    double width = size().width;
    // Each call walks the rows and also calls size(), which measures every title, so drawing all
    // rows costs quadratic time in the entry count.
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        double height = m_items[i]->isSeparatorItem() ? kSeparatorHeight : kItemHeight;
        if (i == index)
            return { 0, y, width, height };
        y += height;
    }
    // Past the end, the answer is a zero-height rectangle at the bottom of the last row, above the
    // bottom padding; an empty menu gives y = 5.
    return { 0, y, width, 0 };
}

} // namespace platform
