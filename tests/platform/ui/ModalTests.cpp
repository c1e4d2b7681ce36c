/*
 * Drives pop-up menus and alert sheets through the fixture's ui() helper and its headless window
 * system. Each test scripts the answer with chooseInNextMenu, dismissNextMenu, answerSheet, a
 * click or a key, and the modal call then returns or its callback runs before the next check. The
 * tests check what was chosen, where and what was shown, that a second sheet waits for the first,
 * and that a window with a sheet takes no clicks.
 */
#include "UIFixture.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessWindowSystem.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WindowRenderer.h"

#include <filesystem>

using namespace platform;

namespace {

class ModalTest : public UIFixture { };

// Builds a menu whose actions push their titles onto chosen, which is captured by reference and
// must outlive the menu. With automatic enabling off, the disabled entries "Microphones" and
// "Speakers" stand as headings that cannot be chosen.
std::shared_ptr<Menu> deviceMenu(std::vector<std::string>& chosen)
{
    auto menu = std::make_shared<Menu>("MENU");
    menu->setAutoenablesItems(false);
    auto add = [&](const std::string& title, bool enabled) {
        auto item = std::make_shared<MenuItem>(title, [&chosen](Object& sender) {
            chosen.push_back(dynamic_cast<MenuItem&>(sender).title());
        });
        item->setEnabled(enabled);
        menu->addItem(item);
    };
    add("Microphones", false);
    add("Built-in", true);
    menu->addItem(MenuItem::separator());
    add("Speakers", false);
    add("Headset", true);
    return menu;
}

TEST_F(ModalTest, APopUpMenuIsModalUntilAnEntryIsChosenOrItIsDismissed)
{
    auto window = makeWindow({ 100, 100, 400, 300 });
    std::vector<std::string> chosen;
    auto menu = deviceMenu(chosen);
    std::vector<const void*> began;
    // Records the sender of each begin-tracking notification, so the test can check that only this
    // menu began tracking.
    NotificationCenter::defaultCenter().addObserver(this, Menu::DidBeginTrackingNotification,
        [&](const Notification& note) { began.push_back(note.sender); });

    ui().chooseInNextMenu("Headset");
    // A view point of (20, 40) in a window whose frame starts at (100, 100) gives the screen point
    // (120, 140) checked below.
    EXPECT_TRUE(menu->popUp(nullptr, { 20, 40 }, window->contentView().get()));
    EXPECT_EQ(chosen, (std::vector<std::string> { "Headset" }));
    EXPECT_EQ(began, (std::vector<const void*> { menu.get() }));
    const auto& shown = ui().system().shownMenus();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].screenLocation, (Point { 120, 140 }));
    // The separator is listed under the title "-".
    EXPECT_EQ(shown[0].titles, (std::vector<std::string> { "Microphones", "Built-in", "-", "Speakers", "Headset" }));

    // A heading cannot be chosen; dismissing chooses nothing.
    ui().chooseInNextMenu(0);
    // Index 0 is the disabled heading, so choosing it makes popUp return false.
    EXPECT_FALSE(menu->popUp(nullptr, { 0, 0 }, nullptr));
    ui().dismissNextMenu();
    // Index 4 is "Headset"; the menu is placed so that this entry lands on the given point.
    EXPECT_FALSE(menu->popUp(menu->itemAtIndex(4), { 0, 0 }, nullptr));
    EXPECT_EQ(chosen.size(), 1u);
    // Positioned on its fifth entry, the menu's first entry stands higher.
    EXPECT_EQ(ui().system().shownMenus().back().screenLocation.y, menu->itemRect(4).y() - menu->itemRect(0).y());

    menu->setDarkAppearance(true);
    auto path = tempDir() / "menu.png";
    // Only checks that a non-empty PNG was written, not what it shows.
    EXPECT_TRUE(renderMenuToPng(*menu, path));
    EXPECT_GT(std::filesystem::file_size(path), 0u);
}

TEST_F(ModalTest, AlertSheetsAnswerWithTheirButtonsAndWaitForEachOther)
{
    auto window = makeWindow({ 100, 100, 500, 400 });
    std::vector<long> answers;
    auto ask = [&](const std::string& title, bool twoButtons) {
        auto alert = create<Alert>();
        alert->setMessageText(title);
        alert->setInformativeText("Leave the lesson now?");
        alert->addButton("OK");
        if (twoButtons)
            alert->addButton("Cancel");
        alert->window()->setStyleMask(WindowStyle::Borderless);
        // answers is captured by reference, and the checks right after answerSheet and click show
        // the answer is given before they return.
        alert->beginSheetModal(window, [&answers](long response) { answers.push_back(response); });
    };
    ask("first", true);
    ask("second", false);
    ASSERT_TRUE(window->attachedSheet());
    // The second sheet waits behind the one already attached.
    EXPECT_EQ(window->queuedSheetCount(), 1u);
    EXPECT_TRUE(ui().answerSheet(*window, ModalResponse::SecondButton));
    // SecondButton, the first sheet's "Cancel", arrives as 1001.
    EXPECT_EQ(answers, (std::vector<long> { 1001 }));
    // The waiting alert comes up now; its only button answers 1000.
    auto sheet = window->attachedSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    // The button is looked up by tag 1000, the same number its answer carries.
    auto button = std::dynamic_pointer_cast<Button>(sheet->contentView()->viewWithTag(1000));
    ASSERT_TRUE(button);
    ui().click(*button);
    EXPECT_EQ(answers, (std::vector<long> { 1001, 1000 }));
    EXPECT_FALSE(window->attachedSheet());
}

// A sheet is modal to its window, and answers Return with its first button
// and Esc with its cancel button.
TEST_F(ModalTest, ASheetKeepsClicksFromItsWindowAndAnswersReturnAndEsc)
{
    auto window = makeWindow({ 100, 100, 500, 400 });
    int presses = 0;
    auto behind = Button::withTitle("Leave", nullptr, [&](Object&) { ++presses; });
    behind->setFrame({ 20, 20, 100, 30 });
    window->contentView()->addSubview(behind);

    struct Case {
        const char* name;
        std::vector<std::string> buttons;
        KeyCode key;
        // Case "Esc, cancel first" has "Cancel" as the first button and expects FirstButton, so
        // Esc goes to the button titled "Cancel" wherever it sits.
        long answer; // 0: the key answers nothing
    };
    const Case cases[] = {
        { "Return", { "OK", "Cancel" }, KeyCode::Return, ModalResponse::FirstButton },
        { "Esc", { "OK", "Cancel" }, KeyCode::Escape, ModalResponse::SecondButton },
        { "Esc, cancel first", { "Cancel", "Leave" }, KeyCode::Escape, ModalResponse::FirstButton },
        { "Esc without a cancel button", { "OK" }, KeyCode::Escape, 0 },
        { "another key", { "OK", "Cancel" }, KeyCode::Space, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto alert = create<Alert>();
        alert->setMessageText("Leave the lesson?");
        for (const auto& title : c.buttons)
            alert->addButton(title);
        alert->window()->setStyleMask(WindowStyle::Borderless);
        std::vector<long> answers;
        alert->beginSheetModal(window, [&answers](long response) { answers.push_back(response); });

        // Neither a left nor a right click may reach the button behind the sheet.
        ui().click(*behind);
        ui().rightClick(*behind);
        EXPECT_EQ(presses, 0) << "the window behind the sheet took a click";
        EXPECT_TRUE(alert->window()->isKeyWindow());

        ui().pressKey(c.key);
        if (c.answer == 0) {
            EXPECT_TRUE(answers.empty());
            // When the key answered nothing the sheet is answered here, so every case ends with no
            // sheet attached.
            ASSERT_TRUE(ui().answerSheet(*window, ModalResponse::FirstButton));
        } else {
            EXPECT_EQ(answers, (std::vector<long> { c.answer }));
        }
        EXPECT_FALSE(window->attachedSheet());
    }
    // Keys that reach the window while its sheet is up go to the sheet.
    auto alert = create<Alert>();
    alert->addButton("OK");
    long answer = 0;
    alert->beginSheetModal(window, [&answer](long response) { answer = response; });
    // The key is sent to the parent window itself, not to the sheet, and still answers the sheet.
    window->sendEvent(Event::key(EventType::KeyDown, "\r", KeyCode::Return));
    EXPECT_EQ(answer, ModalResponse::FirstButton);

    // The last sheet has answered, so this click reaches the button and the count goes to 1.
    ui().click(*behind);
    EXPECT_EQ(presses, 1) << "without a sheet the window takes clicks again";
}

} // namespace
