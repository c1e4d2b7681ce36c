#include "tests/support/x11/X11Fixture.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Menu.h"

#include "tests/support/x11/XlibWithoutClashes.h"

using namespace platform;

namespace {

// Pop-up menus on the display, operated through XTest while they track.
class X11MenuTest : public X11Fixture {
protected:
    void SetUp() override
    {
        X11Fixture::SetUp();
        if (IsSkipped())
            return;
        owner = makeWindow({ 100, 100, 400, 300 }, WindowStyle::Titled, "devices");
        menu = create<Menu>("Microphones");
        for (const char* name : { "Built-in", "USB headset", "Webcam" })
            menu->addItem(create<MenuItem>(name, [this, name](Object&) { chosen.push_back(name); }));
        menu->insertItem(MenuItem::separator(), 2);
    }

    // Where entry `index` is on the screen for a menu popped up at `topLeft`.
    Point entryCentre(Point topLeft, std::size_t index) const
    {
        Rect row = menu->itemRect(index);
        return { topLeft.x + row.midX(), topLeft.y - row.midY() };
    }

    // Pops the menu up at `topLeft`; `gesture` runs on the loop once the menu shows.
    bool popUpAndDo(Point topLeft, std::function<void()> gesture)
    {
        RunLoop::main().post(std::move(gesture));
        return menu->popUp(nullptr, topLeft, nullptr);
    }

    std::shared_ptr<platform::Window> owner;
    std::shared_ptr<Menu> menu;
    std::vector<std::string> chosen;
};

TEST_F(X11MenuTest, AClickOnAnEntryChoosesItAndTheMenuGoes)
{
    Point topLeft { 150, 350 };
    bool picked = popUpAndDo(topLeft, [&] { click(entryCentre(topLeft, 1)); });
    EXPECT_TRUE(picked);
    EXPECT_EQ(chosen, (std::vector<std::string> { "USB headset" }));
    settle();
    // The menu's window is gone from the display and from the application.
    EXPECT_EQ(Application::shared().windows().size(), 1u);
}

class ManagedX11MenuTest : public X11MenuTest {
protected:
    bool wantsWindowManager() const override { return true; }
};

// The manager neither frames nor moves the menu.
TEST_F(ManagedX11MenuTest, AClickOnAnEntryChoosesIt)
{
    Point topLeft { 150, 350 };
    EXPECT_TRUE(popUpAndDo(topLeft, [&] { click(entryCentre(topLeft, 1)); }));
    EXPECT_EQ(chosen, (std::vector<std::string> { "USB headset" }));
}

TEST_F(X11MenuTest, APressDraggedOntoAnEntryChoosesItOnRelease)
{
    Point topLeft { 150, 350 };
    bool picked = popUpAndDo(topLeft, [&] {
        movePointer(entryCentre(topLeft, 0));
        pressButton(1, true);
        movePointer(entryCentre(topLeft, 3));
        pressButton(1, false);
    });
    EXPECT_TRUE(picked);
    EXPECT_EQ(chosen, (std::vector<std::string> { "Webcam" }));
}

TEST_F(X11MenuTest, APressElsewhereOrEscapeDismissesAndASeparatorIsNoChoice)
{
    Point topLeft { 150, 350 };
    EXPECT_FALSE(popUpAndDo(topLeft, [&] {
        click(entryCentre(topLeft, 2));
        click({ 600, 200 });
    }));
    EXPECT_FALSE(popUpAndDo(topLeft, [&] { tapKeysym(XK_Escape); }));
    // Keys move through the entries that can be chosen, past the separator.
    EXPECT_TRUE(popUpAndDo(topLeft, [&] {
        tapKeysym(XK_Down);
        tapKeysym(XK_Down);
        tapKeysym(XK_Down);
        tapKeysym(XK_Return);
    }));
    EXPECT_EQ(chosen, (std::vector<std::string> { "Webcam" }));
}

} // namespace
