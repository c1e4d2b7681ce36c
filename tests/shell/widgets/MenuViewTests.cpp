/*
 * Tests the device menu. It builds a menu from a flat device list in which heading entries open
 * groups, hands a picked entry back through a callback, refreshes the tick images and keeps a dark
 * appearance. A separator goes before each heading except the first. Item tags hold the entry's
 * list index, which differs from the item's index once a separator has been inserted.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "shell/widgets/MenuDarkMaker.h"
#include "shell/widgets/MenuView.h"
#include "tests/platform/ui/UIFixture.h"

using namespace platform;

namespace {

// Builds a list entry with an empty id and the name as its title; the menu shows it as a disabled
// heading with no image.
AgoraRtcDeviceInfo heading(const std::string& name) { return { 0, "", name, false, false, true }; }
// Builds a device entry titled "Device " plus the id; chosen sets the state that gives its item
// the tick image.
AgoraRtcDeviceInfo device(const std::string& id, bool chosen = false) { return { 1, id, "Device " + id, true, chosen, true }; }

class MenuViewTest : public UIFixture {
protected:
    void SetUp() override
    {
        UIFixture::SetUp();
        menuView = create<MenuView>();
    }

    std::vector<std::string> titles() const
    {
        std::vector<std::string> found;
        // Separators become "---" so the expected title lists show where they fall.
        for (const auto& entry : menuView->sMenu()->items())
            found.push_back(entry->isSeparatorItem() ? "---" : entry->title());
        return found;
    }

    std::shared_ptr<MenuView> menuView;
};

TEST_F(MenuViewTest, BuildsHeadingsSeparatorsAndTicksFromTheDeviceList)
{
    menuView->createMenu({ heading("Microphones"), device("1", true), device("2"), heading("Speakers"), device("3") });
    EXPECT_EQ(titles(), (std::vector<std::string> { "Microphones", "Device 1", "Device 2", "---", "Speakers", "Device 3" }));
    EXPECT_EQ(menuView->getMenuItemsCount(), 6);
    EXPECT_EQ(menuView->sMenu()->title(), "MENU");
    EXPECT_FALSE(menuView->sMenu()->autoenablesItems());

    auto entry = [&](std::size_t index) { return menuView->sMenu()->itemAtIndex(index); };
    EXPECT_FALSE(entry(0)->isEnabled());
    EXPECT_FALSE(entry(0)->image());
    EXPECT_EQ(entry(1)->image(), Image::named("menu_arrow_icon"));
    EXPECT_EQ(entry(2)->image(), Image::named("menu_arrow_no_icon"));
    // Tags are list indices: "Speakers" is list entry 3 but menu item 4 after the separator, and
    // Device 3 is list entry 4 in item 5.
    EXPECT_EQ(entry(4)->tag(), 3);
    EXPECT_EQ(entry(5)->tag(), 4);

    // Rebuilding replaces everything; an empty list leaves an empty menu.
    menuView->createMenu({});
    // An empty list yields no items and also clears the stored data.
    EXPECT_EQ(menuView->getMenuItemsCount(), 0);
    EXPECT_TRUE(menuView->dataArray().empty());
}

TEST_F(MenuViewTest, PickingHandsTheListItemBackMarkedAsChosen)
{
    auto window = makeWindow();
    std::vector<AgoraRtcDeviceInfo> picked;
    menuView->setGetSelectedItemObject([&](const AgoraRtcDeviceInfo& item) { picked.push_back(item); });
    menuView->createMenu({ heading("Cameras"), device("1", true), device("2") });

    ui().chooseInNextMenu("Device 2");
    // chooseInNextMenu queues a choice that the fixture makes as soon as the pop-up opens, so
    // showSelectMenu returns with the pick already done.
    menuView->showSelectMenu(*window->contentView(), { 100, 100 });
    ASSERT_EQ(picked.size(), 1u);
    auto expected = device("2", true);
    // The callback receives the entry with its state set, equal to device("2", true).
    EXPECT_EQ(picked[0], expected);
    EXPECT_TRUE(menuView->dataArray()[2].state);
    // The earlier choice is left as it was; the rooms rebuild the list before each pop-up.
    EXPECT_TRUE(menuView->dataArray()[1].state);

    // Headings cannot be chosen, and an entry outside the list is ignored.
    ui().chooseInNextMenu(0);
    menuView->showSelectMenu(*window->contentView(), { 100, 100 });
    MenuItem stray("stray");
    stray.setTag(7);
    // Tag 7 lies past the three-entry list, so clickItem ignores it and the callback is not
    // called.
    menuView->clickItem(stray);
    EXPECT_EQ(picked.size(), 1u);
}

TEST_F(MenuViewTest, RefreshingTheTicksFollowsTheListUnlessItIsShorterThanTheMenu)
{
    menuView->createMenu({ heading("Cameras"), device("1", true), device("2") });
    auto image = [&](std::size_t index) { return menuView->sMenu()->itemAtIndex(index)->image(); };
    // setDataArray only replaces the data; the images change when updateItemStatusImage runs.
    menuView->setDataArray({ heading("Cameras"), device("1"), device("2", true) });
    menuView->updateItemStatusImage();
    EXPECT_EQ(image(1), Image::named("menu_arrow_no_icon"));
    EXPECT_EQ(image(2), Image::named("menu_arrow_icon"));
    EXPECT_FALSE(image(0)) << "a heading gets no tick";

    // A list shorter than the menu changes nothing.
    menuView->setDataArray({ heading("Cameras"), device("1", true) });
    // A two-entry list against three menu items skips the refresh entirely, so the previous ticks
    // stay.
    menuView->updateItemStatusImage();
    EXPECT_EQ(image(1), Image::named("menu_arrow_no_icon"));
    EXPECT_EQ(image(2), Image::named("menu_arrow_icon"));
}

TEST_F(MenuViewTest, MenuStaysDarkIncludingSubmenusAddedLater)
{
    auto menu = menuView->sMenu();
    EXPECT_TRUE(menuView->isDark());
    EXPECT_TRUE(menu->hasDarkAppearance());

    auto parent = std::make_shared<MenuItem>("more");
    auto submenu = create<Menu>("sub");
    parent->setSubmenu(submenu);
    menu->addItem(parent);
    EXPECT_FALSE(submenu->hasDarkAppearance());
    ui().dismissNextMenu();
    // Popping up gives the dark appearance to a submenu added after the menu was built; before
    // that the submenu had none.
    menu->popUp(nullptr, { 10, 10 }, nullptr);
    EXPECT_TRUE(submenu->hasDarkAppearance());

    // The observer count is taken here to show that setting dark, either way, registers no further
    // notification observers.
    std::size_t observers = NotificationCenter::defaultCenter().observerCount();
    menuView->setDark(true);
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(), observers);
    menuView->setDark(false);
    EXPECT_FALSE(menuView->isDark());
    EXPECT_FALSE(menu->hasDarkAppearance());
    // MenuDarkMaker reads the flag stored on the menu, which setDark(false) cleared; setting the
    // flag there is seen by the view's isDark.
    EXPECT_FALSE(MenuDarkMaker::isDark(*menu)) << "the flag belongs to the menu itself";
    MenuDarkMaker::setDark(*menu, true);
    EXPECT_TRUE(menuView->isDark());
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(), observers);
}

} // namespace
