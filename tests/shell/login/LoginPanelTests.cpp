/*
 * Tests the login panel: filtering in the lesson code field, how the join button follows the code
 * and the login status, the panel's layout, and the join button's mouse handling. The fixture lays
 * the panel over an 800 by 520 window with constraints, sets the code-only status and lays the
 * window out, so frames are final before any test reads them. A recording delegate collects the
 * codes the panel asks to join with, and the join tests start from a code that is already set and
 * the usable status. A last test covers how a colour button takes text and colour from a display
 * string.
 */
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowSystem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UIDriver.h"
#include "services/roomstate/CROperationManager.h"
#include "shell/login/ColorButton.h"
#include "shell/login/LessonCodeField.h"
#include "shell/login/LoginDelegate.h"
#include "shell/login/LoginView.h"
#include "tests/platform/ui/UIFixture.h"

#include <string>
#include <vector>

using platform::Color;
using platform::Rect;

namespace {

// Keeps each code passed to joinClass, in order.
struct RecordingLoginDelegate : LoginDelegate {
    std::vector<std::string> joins;
    void joinClass(const std::string& code) override { joins.push_back(code); }
};

// The login panel filling an 800 by 520 window, its code field usable.
class LoginPanelTest : public UIFixture {
protected:
    void SetUp() override
    {
        UIFixture::SetUp();
        window = makeWindow(Rect { 100, 100, 800, 520 });
        panel = platform::create<LoginView>(Rect { 0, 0, 800, 520 });
        panel->setDelegate(listener);
        auto content = window->contentView();
        content->addSubview(panel);
        panel->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(content); });
        // The code-only status leaves the field usable and join disabled until a code is typed.
        panel->setLoginStatus(LoginView::CodeOnly);
        window->layoutIfNeeded();
    }

    platform::TextField& field() { return *panel->lessonCodeField()->textFieldCode(); }
    ColorButton& join() { return *panel->buttonJoin(); }

    void typeIntoField(const std::string& text)
    {
        // The click gives the field focus so that typed text reaches it.
        ui().click(field());
        ui().type(text);
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<LoginView> panel;
    std::shared_ptr<RecordingLoginDelegate> listener = std::make_shared<RecordingLoginDelegate>();
};

TEST_F(LoginPanelTest, TypedBlanksAreRemovedAndJoinFollowsTheCode)
{
    typeIntoField(" 12 34 ");
    // Spaces are removed as they are typed, leaving 1234.
    EXPECT_EQ(field().stringValue(), "1234");
    EXPECT_TRUE(join().isEnabled());

    // Other characters stay; nothing limits the length.
    ui().paste("ab\t,.");
    EXPECT_EQ(field().stringValue(), "1234ab\t,.");
    EXPECT_TRUE(join().isEnabled());

    // Emptying the field disables join.
    for (int i = 0; i < 9; ++i)
        ui().pressKey(platform::KeyCode::Backspace);
    // Nine backspaces clear the nine characters: 1234, a, b, the tab, the comma and the full stop.
    EXPECT_EQ(field().stringValue(), "");
    EXPECT_FALSE(join().isEnabled());
}

TEST_F(LoginPanelTest, PastedLineBreaksGoAndABlankPasteLeavesJoinDisabled)
{
    ui().click(field());
    ui().paste(" \r\n \n");
    // Spaces and line breaks are both dropped, so a blank paste leaves the field empty.
    EXPECT_EQ(field().stringValue(), "");
    EXPECT_FALSE(join().isEnabled());

    ui().paste("73\r\n1010");
    // The line break inside the paste is removed, which joins the two parts.
    EXPECT_EQ(field().stringValue(), "731010");
    EXPECT_TRUE(join().isEnabled());
}

TEST_F(LoginPanelTest, ACodeSetFromALinkIsTakenAsItIs)
{
    panel->setLatestLessonCode(" 12 34");
    // Setting the code this way bypasses the edit filter, so its spaces stay, and it does not
    // enable join.
    EXPECT_EQ(field().stringValue(), " 12 34");
    EXPECT_FALSE(join().isEnabled());

    // Another field's edits are not filtered.
    auto other = platform::create<platform::TextField>(Rect { 0, 0, 100, 20 });
    window->contentView()->addSubview(other);
    ui().click(*other);
    ui().type(" x ");
    EXPECT_EQ(other->stringValue(), " x ");
    // Only the lesson code field is filtered: the other field keeps its spaces, and the code field
    // is untouched.
    EXPECT_EQ(field().stringValue(), " 12 34");
}

TEST_F(LoginPanelTest, StatesSetTheSpinnerJoinAndField)
{
    struct Case {
        std::int32_t status;
        bool spinning, joinEnabled, fieldEnabled;
    };
    // Only the two usable states enable join, only the busy state spins, and the field is disabled
    // while busy and in the all-disabled state.
    const Case cases[] = {
        { LoginView::AllDisabled, false, false, false },
        { LoginView::CodeOnly, false, false, true },
        { LoginView::Usable, false, true, true },
        { LoginView::Busy, true, false, false },
        { LoginView::UsableAfterPrompt, false, true, true },
    };
    for (const auto& c : cases) {
        panel->setLoginStatus(c.status);
        EXPECT_EQ(panel->loadingAnimater()->isDisplayed(), c.spinning) << c.status;
        EXPECT_EQ(join().isEnabled(), c.joinEnabled) << c.status;
        EXPECT_EQ(field().isEnabled(), c.fieldEnabled) << c.status;
    }
}

TEST_F(LoginPanelTest, TheBlockIsCentredAndTheSpinnerSitsOnJoin)
{
    auto info = panel->infoView();
    // The 300-point block is centred across the panel: (800 - 300) / 2 = 250.
    EXPECT_EQ(info->frame(), (Rect { 250, 71, 300, 338 }));
    // The block itself is not flipped: its frames count from its bottom.
    EXPECT_EQ(panel->imageViewLogo()->frame(), (Rect { 73, 211, 154, 127 }));
    EXPECT_EQ(panel->lessonCodeField()->frame(), (Rect { 0, 90, 300, 50 }));
    EXPECT_EQ(panel->lessonCodeField()->textFieldCode()->frame(), (Rect { 14, 5, 272, 40 }));
    // Join sits at the block's bottom, so its top lies 338 - 55 = 283 below the block's top, and
    // its centre x is 250 + 70 + 80 = 400.
    EXPECT_EQ(join().frame(), (Rect { 70, 0, 160, 55 }));
    // The join button's centre, in the panel: (400, 71 + 283 + 27.5).
    EXPECT_EQ(panel->loadingAnimater()->frame(), (Rect { 372, 353.5, 56, 56 }));
    // The 160-point version field is centred as well: (800 - 160) / 2 = 320.
    EXPECT_EQ(panel->textFieldVersion()->frame(), (Rect { 320, 475, 160, 25 }));
}

class JoinButtonTest : public LoginPanelTest {
protected:
    void SetUp() override
    {
        LoginPanelTest::SetUp();
        // A code and the usable status enable join for every test in this group.
        panel->setLatestLessonCode("731010");
        panel->setLoginStatus(LoginView::Usable);
    }
    platform::Point inside() { return ui().screenPoint(join()); }
    // 200 points across lies beyond the button's 160-point width.
    platform::Point outside() { return ui().screenPoint(join(), platform::Point { 200, 20 }); }
};

TEST_F(JoinButtonTest, ReleasedInsideItJoinsOnce)
{
    // Moving there first gives the button its pointer-entered state, which a press needs in order
    // to count.
    ui().moveTo(inside());
    ui().press(inside());
    EXPECT_TRUE(join().isMouseDown());
    // While the button is pressed, its background is the button colour blended 30% toward black.
    EXPECT_EQ(join().effectBackgroundColor(), join().backgroudColor().blended(0.3, Color::black()));
    EXPECT_TRUE(listener->joins.empty());
    ui().release(inside());
    // The release inside sends the code exactly once.
    EXPECT_EQ(listener->joins, (std::vector<std::string> { "731010" }));
    EXPECT_FALSE(join().isMouseDown());
    EXPECT_EQ(join().effectBackgroundColor(), join().backgroudColor());
}

TEST_F(JoinButtonTest, ReleasedOutsideItSendsNothing)
{
    ui().moveTo(inside());
    // Dragging out before the release cancels the join and clears the pressed state.
    ui().drag(inside(), outside());
    EXPECT_TRUE(listener->joins.empty());
    EXPECT_FALSE(join().isMouseDown());
}

TEST_F(JoinButtonTest, APressBeforeThePointerEnteredSendsNothing)
{
    // The pointer rests on the button without having moved there.
    ui().system().setMouseLocation(inside());
    ui().press(inside());
    ui().release(inside());
    EXPECT_TRUE(listener->joins.empty());
}

TEST_F(JoinButtonTest, APressOnTheDisabledButtonIsRecordedButSendsNothing)
{
    panel->setLoginStatus(LoginView::Busy);
    // The busy status greys join, and the press does not darken it.
    EXPECT_EQ(join().effectBackgroundColor(), Color::grey(0.2));
    // Beside the spinner, which turns over the button's middle.
    auto beside = ui().screenPoint(join(), platform::Point { 20, 27 });
    ui().moveTo(beside);
    ui().press(beside);
    EXPECT_EQ(join().effectBackgroundColor(), Color::grey(0.2));
    ui().release(beside);
    EXPECT_TRUE(listener->joins.empty());
    // The shared operation manager keeps the last mouse click, with the press type and its screen
    // point, even though the disabled button ignores it.
    auto recorded = CROperationManager::shareManager()->eventMouseClick();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->type(), platform::EventType::LeftMouseDown);
    EXPECT_EQ(recorded->locationInScreen(), beside);
}

TEST(ColorButtonTitleTest, TheDisplayStringGivesTextAndColourButNotTheFont)
{
    auto button = platform::create<ColorButton>();
    platform::TextAttributes attributes;
    attributes.font = platform::Font::named("PingFangSC-Regular", 30);
    attributes.foregroundColor = Color::rgb(0, 0, 1);
    button->setDisplayString(platform::AttributedString("Join", attributes));
    EXPECT_EQ(button->textString(), "Join");
    EXPECT_EQ(button->textColor(), Color::rgb(0, 0, 1));
    // The display string's 30-point font is ignored; the button keeps its own font at 18 points.
    EXPECT_EQ(button->textFont(), platform::Font::named("PingFangSC-Light", 18));

    // A title without a colour keeps the button's.
    button->setDisplayString(platform::AttributedString("Go"));
    EXPECT_EQ(button->textColor(), Color::rgb(0, 0, 1));
    // The stored display string is rewritten to use the button's font.
    EXPECT_EQ(button->displayString().attributesAt(0).font, platform::Font::named("PingFangSC-Light", 18));
}

} // namespace
