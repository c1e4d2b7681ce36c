#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/ui/MenuItem.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class View;

// A list of entries that pops up over a view and runs modally until an entry
// is chosen or the menu is dismissed. Posts DidBeginTrackingNotification
// (sender: the menu) when it starts.
class Menu : public Object {
public:
    static constexpr const char* DidBeginTrackingNotification = "MenuDidBeginTrackingNotification";
    static constexpr const char* DidEndTrackingNotification = "MenuDidEndTrackingNotification";
    static constexpr double kItemHeight = 22;
    static constexpr double kSeparatorHeight = 11;
    static constexpr double kVerticalPadding = 5;

    explicit Menu(std::string title = {});

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }

    // --- entries
    const std::vector<std::shared_ptr<MenuItem>>& items() const { return m_items; }
    std::size_t numberOfItems() const { return m_items.size(); }
    void addItem(const std::shared_ptr<MenuItem>& item);
    void insertItem(const std::shared_ptr<MenuItem>& item, std::size_t index);
    void removeItem(const std::shared_ptr<MenuItem>& item);
    void removeAllItems();
    std::shared_ptr<MenuItem> itemAtIndex(std::size_t index) const;
    std::shared_ptr<MenuItem> itemWithTag(int tag) const;
    std::shared_ptr<MenuItem> itemWithTitle(const std::string& title) const;
    std::optional<std::size_t> indexOfItem(const std::shared_ptr<MenuItem>& item) const;

    // With automatic enabling an entry can be chosen when it has an action;
    // without, when its own enabled flag is set.
    bool autoenablesItems() const { return m_autoenables; }
    void setAutoenablesItems(bool autoenables) { m_autoenables = autoenables; }
    bool canChoose(const MenuItem& item) const;

    // Drawn in dark colours when set.
    bool hasDarkAppearance() const { return m_dark; }
    void setDarkAppearance(bool dark) { m_dark = dark; }

    // An object kept with the menu under `key` for code that extends menus
    // (a menu's lasting dark style, for one); null when none is attached.
    std::shared_ptr<void> attachment(const std::string& key) const;
    // Attaches `value` under `key`, dropping what was there; null detaches.
    void setAttachment(const std::string& key, std::shared_ptr<void> value);

    // --- showing
    // Pops the menu up modally so that `positioningItem` (null: the first
    // entry) has its top left corner at `location` in `view` (null: screen
    // coordinates). Answers whether an entry was chosen; its action has run
    // by the time this returns.
    bool popUp(const std::shared_ptr<MenuItem>& positioningItem, Point location, View* view);
    bool isTracking() const { return m_tracking; }
    // Runs the action of the entry at `index`, as choosing it does.
    bool performActionForItemAtIndex(std::size_t index);

    // --- geometry, for drawing
    Size size() const;
    // The entry's rectangle from the menu's top left, y growing downwards.
    Rect itemRect(std::size_t index) const;

private:
    std::string m_title;
    std::vector<std::shared_ptr<MenuItem>> m_items;
    bool m_autoenables { true };
    bool m_dark { false };
    bool m_tracking { false };
    std::map<std::string, std::shared_ptr<void>> m_attachments;
};

} // namespace platform
