#pragma once

#include "platform/ui/View.h"
#include "services/util/AgoraRtcDeviceInfo.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class Menu;
class MenuItem;
}

// The device menu of the rooms: a dark pop-up menu built from a list of
// device items, the chosen device ticked, headings shown disabled with a
// separator before each one but the first. The view itself is never shown;
// it owns the menu.
class MenuView : public platform::View {
public:
    using SelectedItemCallback = std::function<void(const AgoraRtcDeviceInfo& item)>;

    MenuView();
    void initialize() override;
    std::string className() const override { return "MenuView"; }

    // Rebuilds the menu from `items`; an entry's tag is its item's index.
    void createMenu(const std::vector<AgoraRtcDeviceInfo>& items);
    // Pops the menu up with its first entry at `location` in `view`.
    void showSelectMenu(platform::View& view, platform::Point location);
    // With no place given the menu is not shown.
    void showSelectMenu(platform::View& view);
    // Entries, separators included.
    long getMenuItemsCount() const;
    // An entry was chosen: its item is marked as the one in use and handed
    // to the callback. An entry whose tag lies outside the list is ignored.
    void clickItem(platform::MenuItem& entry);
    // Sets the tick images from the items' state again.
    void updateItemStatusImage();

    const SelectedItemCallback& getSelectedItemObject() const { return m_getSelectedItemObject; }
    void setGetSelectedItemObject(SelectedItemCallback callback) { m_getSelectedItemObject = std::move(callback); }
    std::shared_ptr<platform::Menu> sMenu() const { return m_sMenu; }
    void setSMenu(std::shared_ptr<platform::Menu> menu);
    const std::vector<AgoraRtcDeviceInfo>& dataArray() const { return m_dataArray; }
    void setDataArray(std::vector<AgoraRtcDeviceInfo> items) { m_dataArray = std::move(items); }

    // The menu's own dark flag (set from the start).
    bool isDark() const;
    void setDark(bool dark);

    ~MenuView() override;

private:
    static const char* tickImageName(bool chosen);

    std::shared_ptr<platform::Menu> m_sMenu;
    std::vector<AgoraRtcDeviceInfo> m_dataArray;
    SelectedItemCallback m_getSelectedItemObject;
};
