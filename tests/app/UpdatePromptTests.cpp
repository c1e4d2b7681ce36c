/*
 * Tests of the update offer the client shows as a sheet on its login window. Each test writes a
 * new version, an update value, a message and an address into the "app" config of a test lesson,
 * starts the service and then the client, and reads or answers the sheet's buttons by their tags,
 * 1000 for the first and 1001 for the second. An update of "2" is required: its single OK opens
 * the address and ends the program with code 0. "1" can be cancelled and is offered again later.
 * "0", "3" and an empty value show no sheet.
 */
#include "tests/app/ClientFixture.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"

using platform::localized;

namespace {

class UpdatePromptTest : public clienttest::ClientTest {
protected:
    // The service is started before the client, so the lesson config is already in place when the
    // client starts.
    void startWithUpdate(const std::string& update, const std::string& address)
    {
        auto lesson = clienttest::testLesson();
        lesson.config["app"] = { { "newVer", "2.0.0" }, { "update", update }, { "updateMsg", "Version 2 is out." },
            { "updateUrl", address } };
        startService(std::move(lesson));
        startClient();
    }

    // The titles of the buttons on the sheet shown on the login window.
    std::vector<std::string> promptButtons()
    {
        std::vector<std::string> titles;
        auto sheet = loginWindow().attachedSheet();
        if (!sheet)
            return titles;
        // A tag with no button on the sheet is skipped, so a one-button sheet gives one title and
        // no sheet gives an empty list.
        for (int tag : { 1000, 1001 })
            if (auto button = std::dynamic_pointer_cast<platform::Button>(sheet->contentView()->viewWithTag(tag)))
                titles.push_back(button->title());
        return titles;
    }
};

TEST_F(UpdatePromptTest, ARequiredUpdateOffersOnlyToUpdateAndThenEndsTheProgram)
{
    startWithUpdate("2", "https://example.test/download");
    EXPECT_EQ(login().updataStatus(), ::ViewController::RequiredUpdate);
    EXPECT_EQ(promptButtons(), (std::vector<std::string> { localized("ALERT_BUTTON_OK") }));
    // The panel waits behind the prompt with its field usable.
    EXPECT_EQ(panel().loginStatus(), LoginView::CodeOnly);

    ui().answerSheet(loginWindow(), 1000);
    EXPECT_EQ(system().openedURLs(), (std::vector<std::string> { "https://example.test/download" }));
    EXPECT_EQ(system().terminationCode(), 0);
    EXPECT_FALSE(loginWindow().isVisible());
    EXPECT_EQ(login().updataStatus(), ::ViewController::NoUpdate);
}

TEST_F(UpdatePromptTest, ACancelledOfferComesBackWhenTheLoginWindowShowsAgain)
{
    startWithUpdate("1", "https://example.test/download");
    EXPECT_EQ(promptButtons(), (std::vector<std::string> { localized("ALERT_BUTTON_OK"), localized("ALERT_BUTTON_CANCEL") }));
    // Cancelling removes the sheet, and the program keeps running.
    ui().answerSheet(loginWindow(), 1001);
    EXPECT_FALSE(loginWindow().attachedSheet());
    EXPECT_FALSE(system().terminationCode());

    // Joining a room and then closing it, with the first button of the close sheet as the answer,
    // is what shows the login window again. The offer returns with both buttons, and no address
    // has been opened along the way.
    typeCodeAndJoin("731010");
    ASSERT_TRUE(waitForRoadEnd());
    ASSERT_TRUE(roomShown());
    roomWindow()->performClose();
    ASSERT_TRUE(ui().answerSheet(*roomWindow(), platform::ModalResponse::FirstButton));
    ui().settle();
    EXPECT_TRUE(loginWindow().isVisible());
    EXPECT_EQ(promptButtons().size(), 2u);
    EXPECT_TRUE(system().openedURLs().empty());
}

TEST_F(UpdatePromptTest, AnAddressThatIsNotTheWebIsNeverOpened)
{
    // A required update whose address is a file path: answering OK opens nothing and logs why, but
    // the program still ends with code 0.
    startWithUpdate("2", "file:///etc/passwd");
    ui().answerSheet(loginWindow(), 1000);
    EXPECT_TRUE(system().openedURLs().empty());
    EXPECT_TRUE(log().contains("update address was not opened"));
    EXPECT_EQ(system().terminationCode(), 0);
}

TEST_F(UpdatePromptTest, NoOfferNoPrompt)
{
    // Each value gets a fresh service and client, and the login window is ordered out at the end
    // of every round.
    for (const char* update : { "0", "3", "" }) {
        auto lesson = clienttest::testLesson();
        lesson.config["app"]["update"] = update;
        lesson.config["app"]["updateUrl"] = "https://example.test/download";
        startService(std::move(lesson));
        startClient();
        EXPECT_FALSE(loginWindow().attachedSheet()) << update;
        EXPECT_EQ(login().updataStatus(), ::ViewController::NoUpdate) << update;
        EXPECT_EQ(login().updateVersionUrl(), "") << update;
        loginWindow().orderOut();
    }
}

} // namespace
