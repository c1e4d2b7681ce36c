/*
 * Drives the login road end to end against the test lesson service. A typed code or a launch link
 * leads to the configuration, login and lesson-access requests, and then to the classroom window.
 * The LoginRoadTest helpers rebuild the fixed keys every request body carries and check what a
 * user sees, either in the room or on the panel after a failure. Each test starts the service and
 * client itself, so one test can stop the service first. Checks cover the requests sent, the
 * values kept by QVAccount and QVSecretKeyManager, and that the lesson code never appears in the
 * log.
 */
#include "tests/app/ClientFixture.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/Alert.h"
#include "rooms/classroom/CRUserInfoView.h"
#include "rooms/classroom/CRUserVideoStream.h"
#include "rooms/classroom/CRWindowController.h"
#include "services/roomstate/CROperationManager.h"
#include "shell/widgets/KWLabel.h"
#include "services/account/QVAccount.h"
#include "services/account/QVConfigManager.h"
#include "services/account/QVSecretKeyManager.h"
#include "services/roomstate/CROperationManager.h"
#include "services/roomstate/ZRVideoOperationManager.h"
#include "shell/app/AppDelegate.h"

#include <chrono>
#include <future>

using platform::Json;
using platform::localized;

namespace {

class LoginRoadTest : public clienttest::ClientTest {
protected:
    // The fixed keys every body carries, with the token the client held.
    Json fixedKeys(const std::string& token)
    {
        // Version, platform, language and business name plus the token; the getPCConfig and
        // loginCode checks pass an empty token, since no login has happened yet.
        return Json { { "ver", platform::Bundle::main().shortVersion() }, { "app", "mac" },
            { "lan", localized("GLOBAL_APP_LANGUAGE") }, { "business", "quorivale" }, { "token", token } };
    }
    Json withFixedKeys(Json body, const std::string& token)
    {
        // Merges the fixed keys into the request-specific body so it can be compared with what the
        // service recorded.
        body.update(fixedKeys(token));
        return body;
    }

    // What a person sees when the road has reached the lesson.
    void expectInTheRoom(const std::string& channel, const std::string& name)
    {
        EXPECT_FALSE(loginWindow().isVisible());
        auto room = roomWindow();
        ASSERT_TRUE(room);
        EXPECT_TRUE(room->isVisible());
        EXPECT_TRUE(room->isKeyWindow());
        EXPECT_EQ(room->title(), localized("WINDOW_TITLE_QUORIVALE"));
        // The login controller must hold a CRWindowController as its room controller; any other
        // type fails the cast and ends the helper.
        ASSERT_TRUE(std::dynamic_pointer_cast<CRWindowController>(login().crVideoWC()));
        EXPECT_EQ(QVSecretKeyManager::shareManager()->channelName(), channel);
        // The classroom with the user's own tile, named, on screen.
        auto own = std::dynamic_pointer_cast<CRUserVideoStream>(
            CROperationManager::shareManager()->userStreamDic()[QVAccount::getUserID().value_or("")]);
        ASSERT_TRUE(own);
        EXPECT_FALSE(own->isHiddenOrHasHiddenAncestor());
        EXPECT_EQ(own->window(), room);
        EXPECT_EQ(own->infoView()->nameLabel()->text(), name);
        // The login window stays the root user window even while the room is shown.
        EXPECT_EQ(AppDelegate::shared()->rootUserWindow().get(), &loginWindow());
    }

    // What a person sees after a failed attempt: the toast gone, the reason
    // shown while the panel stays busy, then the panel usable again three
    // seconds after the road gave up.
    void expectPanelUsableAfterThreeSeconds(const std::string& message)
    {
        ui().settle();
        EXPECT_FALSE(roomShown());
        EXPECT_TRUE(loginWindow().isVisible());
        EXPECT_FALSE(shownToast());
        EXPECT_EQ(shownMessage(), message);
        EXPECT_EQ(panel().loginStatus(), LoginView::Busy);
        EXPECT_TRUE(panel().loadingAnimater()->isDisplayed());
        // The checks at 2.9 and 3.1 seconds bracket the three-second delay: join is still disabled
        // just before it, and the panel is Usable just after.
        advance(2.9);
        EXPECT_FALSE(joinButton().isEnabled());
        advance(0.2);
        EXPECT_EQ(panel().loginStatus(), LoginView::Usable);
        EXPECT_FALSE(panel().loadingAnimater()->isDisplayed());
        EXPECT_TRUE(joinButton().isEnabled());
        EXPECT_TRUE(codeField().isEnabled());
        EXPECT_FALSE(shownMessage());
    }
};

TEST_F(LoginRoadTest, ATypedCodeLogsInFetchesTheLessonAndOpensTheRoom)
{
    startService();
    startClient();
    // The window shows once the configuration is known: the field is usable, join is not.
    EXPECT_TRUE(loginWindow().isVisible());
    EXPECT_EQ(loginWindow().title(), localized("WINDOW_TITLE_QUORIVALE"));
    EXPECT_EQ(panel().loginStatus(), LoginView::CodeOnly);
    EXPECT_FALSE(joinButton().isEnabled());
    EXPECT_EQ(QVConfigManager::shareInstance()->getAgoraAppID(), "test-media-app-id");

    // The log-in's answer waits until the busy panel has been seen: a quick
    // service would otherwise take the road to the room while the click is
    // still being handled.
    std::promise<void> busySeen;
    // Only the login request waits, for at most ten seconds, until the promise is set. A
    // shared_future can be copied, so the lambda can hold it.
    service().setRequestObserver([answer = busySeen.get_future().share()](const auto& request) {
        if (request.path == "User/loginCode")
            answer.wait_for(std::chrono::seconds(10));
    });
    // The spaces are dropped, as the field's value 731010 shows.
    typeCodeAndJoin(" 7310 10");
    EXPECT_EQ(codeField().stringValue(), "731010");
    EXPECT_EQ(panel().loginStatus(), LoginView::Busy);
    EXPECT_EQ(shownToast(), localized("TOAST_MSG_TEST_NETWORK_QUALITY"));
    // Releases the held login answer only after the Busy panel and the network-quality toast were
    // seen.
    busySeen.set_value();
    ASSERT_TRUE(waitForRoadEnd());
    expectInTheRoom("lesson-9001", "Student Ana");
    EXPECT_FALSE(shownToast());
    EXPECT_TRUE(ToastUtils::toasts().empty());

    // Sent, in order, with their bodies.
    EXPECT_EQ(requestedPaths(), (std::vector<std::string> { "Init/getPCConfig", "User/loginCode", "Meeting/userAccess" }));
    EXPECT_EQ(service().bodiesFor("Init/getPCConfig").front(), fixedKeys(""));
    EXPECT_EQ(service().bodiesFor("User/loginCode").front(), withFixedKeys({ { "code", "731010" } }, ""));
    // The lesson-access body carries the token the service last issued for user 1010, so the
    // client switched from the empty token to the one it was given.
    EXPECT_EQ(service().bodiesFor("Meeting/userAccess").front(),
        withFixedKeys({ { "meeting_id", "9001" } }, service().loginTokensOf("1010").back()));

    // Stored: the account and the last code in the defaults store, the keys for the lesson.
    EXPECT_EQ(QVAccount::getToken(), service().loginTokensOf("1010").back());
    EXPECT_EQ(QVAccount::getUserID(), "1010");
    EXPECT_EQ(QVAccount::getUserIdentity(), "0");
    EXPECT_EQ(QVAccount::getMeetingID(), "9001");
    EXPECT_EQ(QVAccount::getShare(), "0");
    EXPECT_EQ(QVAccount::getLatestLoginAccount(), "731010");
    auto keys = QVSecretKeyManager::shareManager();
    EXPECT_EQ(keys->channelName(), "lesson-9001");
    EXPECT_EQ(keys->channelKey(), "test-channel-key-9001");
    EXPECT_EQ(keys->uid(), "1010");
    EXPECT_EQ(keys->userInfoDic().size(), 2u);

    // The lesson code never reaches the log in the clear.
    EXPECT_FALSE(log().contains("731010")) << log().joined();
}

TEST_F(LoginRoadTest, JoiningStoresWhereTheJoinButtonWasPressedAndFullScreenIsTracked)
{
    startService();
    startClient();
    auto state = ZRVideoOperationManager::shareManager();
    EXPECT_FALSE(state->currentEnterFullScreen());
    // Each toggle is followed by settle so the full-screen change is delivered before the state is
    // read.
    loginWindow().toggleFullScreen();
    ui().settle();
    EXPECT_TRUE(state->currentEnterFullScreen());
    loginWindow().toggleFullScreen();
    ui().settle();
    EXPECT_FALSE(state->currentEnterFullScreen());

    typeCodeAndJoin("731010");
    auto pressedAt = ui().screenPoint(joinButton());
    EXPECT_EQ(CROperationManager::shareManager()->atScreenPointForShareBtn(), pressedAt)
        << "a later screen share picks the screen the user joined from";
    ASSERT_TRUE(waitForRoadEnd());
}

TEST_F(LoginRoadTest, TheNextLessonReusesTheRoomWindowController)
{
    startService();
    startClient();
    typeCodeAndJoin("731010");
    ASSERT_TRUE(waitForRoadEnd());
    // Kept to prove that the second join reuses this controller instead of creating one.
    auto firstController = login().crVideoWC();

    // Leaving the room, once confirmed, brings the login window back, usable.
    roomWindow()->performClose();
    EXPECT_TRUE(roomShown()) << "the close button asks first";
    // The first button of the confirm sheet confirms leaving the room.
    ASSERT_TRUE(ui().answerSheet(*roomWindow(), platform::ModalResponse::FirstButton));
    ui().settle();
    EXPECT_TRUE(loginWindow().isVisible());
    EXPECT_FALSE(roomShown());
    // Passes the three-second delay after leaving, after which the panel is Usable.
    advance(3);
    EXPECT_EQ(panel().loginStatus(), LoginView::Usable);

    log().clear();
    ui().click(codeField());
    // Six backspaces erase the six-digit code of the first join before the teacher's code is
    // typed.
    for (int i = 0; i < 6; ++i)
        ui().pressKey(platform::KeyCode::Backspace);
    ui().type("731001");
    ui().click(joinButton());
    ASSERT_TRUE(waitForRoadEnd());
    EXPECT_EQ(login().crVideoWC(), firstController);
    expectInTheRoom("lesson-9001", "Teacher Wen");
    // Identity 1 and the name Teacher Wen, where the student code gave 0 and Student Ana, show
    // that the second login's answer replaced the first's.
    EXPECT_EQ(QVAccount::getUserIdentity(), "1");
}

TEST_F(LoginRoadTest, ALaunchLinkJoinsAsIfTheCodeWereTyped)
{
    startService();
    // The link is a start argument; its code reaches the field, and the same three requests follow
    // as if it had been typed.
    startClient({ "sonvary://lesson?code=731001" });
    ASSERT_TRUE(waitForRoadEnd());
    expectInTheRoom("lesson-9001", "Teacher Wen");
    EXPECT_EQ(codeField().stringValue(), "731001");
    EXPECT_EQ(requestedPaths(), (std::vector<std::string> { "Init/getPCConfig", "User/loginCode", "Meeting/userAccess" }));
    EXPECT_EQ(service().bodiesFor("User/loginCode").front(), withFixedKeys({ { "code", "731001" } }, ""));
    EXPECT_EQ(QVAccount::getToken(), service().loginTokensOf("1001").back());
    EXPECT_EQ(QVAccount::getShare(), "1");
    EXPECT_EQ(QVAccount::getLatestLoginAccount(), "731001");
    EXPECT_EQ(QVSecretKeyManager::shareManager()->channelKey(), "test-channel-key-9001");
    // The log notes that a code was parsed without printing the code itself.
    EXPECT_TRUE(log().contains("Parsed code:"));
    EXPECT_FALSE(log().contains("731001")) << log().joined();
}

TEST_F(LoginRoadTest, AnUnknownCodeShowsTheServersMessageAndTheFieldComesBack)
{
    startService();
    startClient();
    typeCodeAndJoin("999999");
    ASSERT_TRUE(waitForRoadEnd());
    // The road stops after the rejected login: there is no lesson-access request and no token is
    // stored.
    EXPECT_EQ(requestedPaths(), (std::vector<std::string> { "Init/getPCConfig", "User/loginCode" }));
    EXPECT_FALSE(QVAccount::getToken());
    expectPanelUsableAfterThreeSeconds("Unknown lesson code.");
    // The code stays in the field for another try.
    EXPECT_EQ(codeField().stringValue(), "999999");
}

TEST_F(LoginRoadTest, ALessonWithoutAChannelKeyOpensNoRoom)
{
    startService();
    startClient();
    typeCodeAndJoin("731020");
    ASSERT_TRUE(waitForRoadEnd());
    // The access answer holds a channel name but an empty key. The client stores both, reports
    // unexpected data and creates no room controller.
    EXPECT_EQ(requestedPaths(), (std::vector<std::string> { "Init/getPCConfig", "User/loginCode", "Meeting/userAccess" }));
    EXPECT_EQ(QVSecretKeyManager::shareManager()->channelName(), "lesson-9002");
    EXPECT_EQ(QVSecretKeyManager::shareManager()->channelKey(), "");
    expectPanelUsableAfterThreeSeconds(localized("OVERLAY_MSG_UNEXPECTED_DATA"));
    EXPECT_FALSE(login().crVideoWC());
}

TEST_F(LoginRoadTest, WithTheServiceDownTheWindowStillComesAndJoinFailsPlainly)
{
    startService();
    // The service is stopped before the client starts, so the configuration request fails. The
    // window still appears, with no update sheet and no update status.
    stopService();
    startClient();
    EXPECT_TRUE(loginWindow().isVisible());
    EXPECT_EQ(panel().loginStatus(), LoginView::CodeOnly);
    EXPECT_FALSE(loginWindow().attachedSheet());
    EXPECT_EQ(login().updataStatus(), ::ViewController::NoUpdate);

    typeCodeAndJoin("731010");
    ASSERT_TRUE(waitForRoadEnd());
    EXPECT_FALSE(QVAccount::getToken());
    // The connection error is shown as the reason, and the panel returns three seconds later with
    // no token stored.
    expectPanelUsableAfterThreeSeconds(localized("HTTP_ERROR_CANNOT_CONNECT"));
}

} // namespace
