/*
 * Tests the lesson test support: scripted participants on the simulated messaging and media
 * services, the room opener, and pressing buttons by identifier. The fixture starts the local
 * lesson service with the rooms' lessons and points the client at it. It then takes lesson access
 * as student 2010 through code 732010, so each test starts where login would leave it. settle
 * advances simulated time past both services' delivery delays, and each participant uses it to
 * wait after acting.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/rtc/SimulatedMediaService.h"
#include "platform/rtc/SimulatedRtcEngine.h"
#include "platform/rtm/SimulatedMessagingService.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "services/account/QVAccount.h"
#include "services/account/QVSecretKeyManager.h"
#include "services/api/LessonServiceAddress.h"
#include "services/api/QVHttpClient.h"
#include "services/api/QVRequestModel.h"
#include "services/realtime/AgoraManager.h"
#include "services/realtime/HXWebIMManager.h"
#include "services/realtime/RoomNotificationNames.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/lesson/LessonFiles.h"
#include "tests/support/lesson/RoomOpener.h"
#include "tests/support/lesson/ScriptedLessonParticipant.h"
#include "tests/support/lesson/ViewLookup.h"
#include "tools/lesson-service/LessonService.h"

#include <gtest/gtest.h>

using namespace platform;
using testsupport::ScriptedLessonParticipant;

namespace {

// A student of the small class (2010) with the lesson access taken through
// the local lesson service, as the login road leaves it.
class ScriptedLessonTest : public testsupport::ProcessFixture {
protected:
    // The client must be pointed at the service before access is taken. The test stops if the
    // answer never comes or access fails.
    void SetUp() override
    {
        ProcessFixture::SetUp();
        m_ui.emplace();
        m_service = std::make_unique<lessonservice::LessonService>(testsupport::RoomLessons::load());
        ASSERT_TRUE(m_service->start(0));
        testsupport::pointClientAt(*m_service);
        std::optional<bool> taken;
        testsupport::takeLessonAccessByCode("732010", [&](bool succeeded) { taken = succeeded; });
        ASSERT_TRUE(waitUntil([&] { return taken.has_value(); }));
        ASSERT_TRUE(*taken);
    }
    // The UI driver goes first, and the lesson service is released only after the process fixture
    // has torn down.
    void TearDown() override
    {
        m_ui.reset();
        ProcessFixture::TearDown();
        m_service.reset();
    }
    void settle()
    {
        // Waiting for the longer of the two delivery delays, then 0.2 more, lets a message on
        // either service arrive before the test reads the result.
        advance(std::max(SimulatedMessagingService::shared()->deliveryDelay(), SimulatedMediaService::shared()->deliveryDelay()));
        advance(0.2);
    }
    ScriptedLessonParticipant participant(const std::string& userId)
    {
        // Each participant reads the lesson from the stored access, sends room messages as group
        // commands, and settles after its actions.
        return ScriptedLessonParticipant(userId, ScriptedLessonParticipant::Lesson::fromStoredAccess(),
            ScriptedLessonParticipant::RoomMessages::GroupCommands, [this] { settle(); });
    }
    UIDriver& ui() { return *m_ui; }

private:
    std::optional<UIDriver> m_ui;
    std::unique_ptr<lessonservice::LessonService> m_service;
};

TEST_F(ScriptedLessonTest, ParticipantsShareIsSeenByTheViewBoundToItAndItsCommandReachesTheRoom)
{
    EXPECT_EQ(QVAccount::getUserID(), "2010");
    std::vector<std::string> posted;
    for (const char* name : { RoomNotificationNames::RemoteUserStartShareScreen, RoomNotificationNames::RemoteUserStopShareScreen })
        NotificationCenter::defaultCenter().addObserver(this, name, [&](const Notification& n) { posted.push_back(n.name); });
    auto agora = AgoraManager::shareInstance();
    std::vector<std::uint64_t> offline;
    agora->setBlockDidOfflineOfUid([&](std::uint64_t uid) { offline.push_back(uid); });
    // Starts the local video session and loads the messaging page, so remote shares and
    // notifications reach the room.
    agora->startVideoClassModel(std::make_shared<View>(), true, nullptr);
    HXWebIMManager::shareInstance()->loadCustomHtml();
    settle();

    auto teacher = participant("2001");
    teacher.join();
    auto tile = std::make_shared<View>();
    // Binding the teacher's media uid to a view lets the test ask the simulated media service what
    // that view shows.
    agora->setRemoteVideoCanvas(teacher.mediaUid(), tile);
    settle();
    auto& media = *SimulatedMediaService::shared();
    ASSERT_TRUE(media.pictureForView(tile.get()));
    EXPECT_EQ(media.pictureForView(tile.get())->source, RtcVideoSource::Camera);

    // A screen share replaces the camera picture in the same bound view at the shared 1440×900
    // size. It posts one start notification and stores 2001 as the sharing user.
    teacher.shareScreen({ 1440, 900 });
    settle();
    auto shared = media.pictureForView(tile.get());
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->source, RtcVideoSource::Screen);
    EXPECT_EQ(shared->frameSize, (Size { 1440, 900 }));
    EXPECT_EQ(posted, std::vector<std::string> { "Remote_User_Start_ShareScreen_Key" });
    EXPECT_EQ(QVAccount::getShareUserID(), "2001");

    teacher.stopSharingScreen();
    settle();
    EXPECT_EQ(media.pictureForView(tile.get())->source, RtcVideoSource::Camera);
    EXPECT_EQ(posted.back(), "Remote_User_Stop_ShareScreen_Key");

    // With the camera off the view shows no picture at all. Dropping out then reports uid 2001
    // offline and leaves the lesson's channel with no remote users.
    teacher.muteMicrophone(true);
    teacher.switchCamera(false);
    settle();
    EXPECT_FALSE(media.pictureForView(tile.get())) << "the camera is off";
    teacher.dropOut();
    settle();
    EXPECT_EQ(offline, std::vector<std::uint64_t> { 2001 });
    EXPECT_EQ(media.remoteUsers("lesson-9101").size(), 0u);
}

TEST_F(ScriptedLessonTest, ParticipantsHearEachOthersRoomMessagesOnBothServices)
{
    auto assistant = participant("2003");
    auto student = participant("2011");
    assistant.join();
    student.join();
    assistant.sendGroupCommand("audioMuteAll");
    // The record to 2011 is sent after the group command but is listed first among the student's
    // received actions.
    assistant.sendRoomRecordTo("2011", "audioUnmuteAll");
    settle();
    EXPECT_EQ(student.receivedActions(), (std::vector<std::string> { "audioUnmuteAll", "audioMuteAll" }));
    EXPECT_TRUE(assistant.receivedActions().empty()) << "nobody hears its own messages";
}

TEST_F(ScriptedLessonTest, OpenerOpensTheRoomRegisteredUnderItsLayoutNameWithTheAccessInPlace)
{
    EXPECT_EQ(testsupport::roomKindNamed("small-class"), testsupport::RoomKind::SmallClass);
    EXPECT_EQ(testsupport::roomKindNamed("lobby"), std::nullopt);
    EXPECT_STREQ(testsupport::roomLayoutName(testsupport::RoomKind::OneToOne), "ZRVideoWindowController");

    // A room registered under a name of its own, so the real rooms' names stay free.
    class ProbeRoom : public WindowController {
    public:
        std::optional<std::string> channelAtLoad;
        void windowDidLoad() override { channelAtLoad = QVSecretKeyManager::shareManager()->channelName(); }
    };
    LayoutRegistry::shared().registerWindowController("ProbeRoomWindowController", [] { return create<ProbeRoom>(); });
    auto opened = testsupport::openRoomByLayoutName("ProbeRoomWindowController");
    ASSERT_TRUE(opened);
    EXPECT_EQ(std::static_pointer_cast<ProbeRoom>(opened)->channelAtLoad, "lesson-9101");
    EXPECT_TRUE(opened->window()->isVisible());

    // An unregistered layout name gives null, and so does a registered one once the stored access
    // is cleared.
    EXPECT_FALSE(testsupport::openRoomByLayoutName("NoSuchRoomController"));
    QVSecretKeyManager::shareManager()->updateQVSKeys(nullptr);
    EXPECT_FALSE(testsupport::openRoomByLayoutName("ProbeRoomWindowController")) << "no lesson access stored";
}

TEST_F(ScriptedLessonTest, ButtonsArePressedByTheirIdentifierOnlyWhenAPersonCould)
{
    auto window = create<Window>(Rect { 100, 100, 400, 300 });
    auto bar = create<View>(Rect { 0, 0, 400, 60 });
    int pressed = 0;
    auto makeButton = [&](const std::string& identifier, double x) {
        auto button = create<Button>(Rect { x, 10, 80, 40 });
        button->setIdentifier(identifier);
        button->setAction([&](Object&) { ++pressed; });
        bar->addSubview(button);
        return button;
    };
    // One button of each kind, plus a non-button view with an identifier, show each result of
    // pressButton.
    makeButton("muteButton", 10);
    makeButton("hiddenButton", 100)->setHidden(true);
    makeButton("disabledButton", 190)->setEnabled(false);
    auto label = create<View>(Rect { 280, 10, 80, 40 });
    label->setIdentifier("clockLabel");
    bar->addSubview(label);
    window->contentView()->addSubview(bar);
    window->makeKeyAndOrderFront();
    ui().settle();

    using testsupport::PressResult;
    struct Case {
        const char* identifier;
        PressResult result;
    } cases[] = {
        { "muteButton", PressResult::Pressed },
        { "hiddenButton", PressResult::Hidden },
        { "disabledButton", PressResult::Disabled },
        { "clockLabel", PressResult::NotAButton },
        { "shareButton", PressResult::NotFound },
    };
    for (const auto& c : cases)
        EXPECT_EQ(testsupport::pressButton(ui(), bar, c.identifier), c.result) << c.identifier;
    // Only the visible, enabled button's action runs, so the counter ends at 1.
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(testsupport::findViewInAnyWindow("clockLabel"), label);
}

} // namespace
