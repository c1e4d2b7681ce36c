/*
 * Runs one end-to-end lesson. A simulated service and client start, the user joins by code, and
 * scripted participants join and leave. Meanwhile the test checks the online list, the strip
 * order, the window title, the presence reports and the bar clock. The lesson then closes at its
 * end, and a second code joins on the same window. The helpers read state from the room controller
 * and the shared room-state manager, and settle runs after each simulated change so that
 * deliveries and UI updates have landed.
 */
#include "tests/app/ClientFixture.h"

#include <gmock/gmock.h>

#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/rtc/SimulatedMediaService.h"
#include "platform/rtm/SimulatedMessagingService.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Image.h"
#include "platform/ui/WindowRenderer.h"
#include "rooms/classroom/CRPlaceholderView.h"
#include "rooms/classroom/CRUserVideoStream.h"
#include "rooms/classroom/CRView.h"
#include "rooms/classroom/CRViewController.h"
#include "rooms/classroom/CRWindowController.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/common/ControlBarStatus.h"
#include "services/account/QVAccount.h"
#include "services/roomstate/CROperationManager.h"
#include "shell/app/AppDelegate.h"
#include "shell/widgets/ZRBaseButton.h"
#include "tests/support/lesson/LessonFiles.h"
#include "tests/support/lesson/ScriptedLessonParticipant.h"

#include <algorithm>

using namespace platform;
using testsupport::ScriptedLessonParticipant;

namespace {

using Ids = std::vector<std::string>;

// The whole client through the login road into the classroom of the room
// lesson (meeting 9101), with the lesson's other participants scripted.
class ClassroomEndToEndTest : public clienttest::ClientTest {
protected:
    // Seconds into the lesson at which the client joins (the lesson started
    // 60 s before the service did).
    std::int64_t joinedAfter { 2390 };

    void SetUp() override
    {
        ClientTest::SetUp();
        startService(testsupport::RoomLessons::load());
        // The clock lambda reads joinedAfter on each call, so a later change to it, as in the
        // second lesson, moves the service's time without a restart.
        service().setClock([this, start = service().startedAt()] { return start - 60 + joinedAfter; });
        startClient();
    }
    void settle()
    {
        // Waits out the slower of the two simulated deliveries, then a little more, then lets the
        // UI catch up.
        advance(std::max(SimulatedMessagingService::shared()->deliveryDelay(), SimulatedMediaService::shared()->deliveryDelay()));
        advance(0.2);
        ui().settle();
    }
    void joinWith(const std::string& code)
    {
        log().clear();
        ui().click(codeField());
        // Six backspaces clear a six-digit code left from an earlier join before the new code is
        // typed.
        for (int i = 0; i < 6; ++i)
            ui().pressKey(KeyCode::Backspace);
        ui().type(code);
        ui().click(joinButton());
        // An ASSERT in a helper returns only from the helper, so the test goes on after a failed
        // join.
        ASSERT_TRUE(waitForRoadEnd());
        ASSERT_TRUE(roomShown());
        settle();
    }
    ScriptedLessonParticipant participant(const std::string& userId)
    {
        // Each participant settles after its own actions, so a join or leave has taken effect
        // before the next step.
        return ScriptedLessonParticipant(userId, ScriptedLessonParticipant::Lesson::fromStoredAccess(),
            ScriptedLessonParticipant::RoomMessages::Records, [this] { settle(); });
    }
    std::shared_ptr<CRWindowController> room() { return std::dynamic_pointer_cast<CRWindowController>(login().crVideoWC()); }
    std::shared_ptr<CRViewController> controller() { return room()->ybVC(); }
    std::shared_ptr<CRView> area() { return controller()->existingVideoView(); }
    std::shared_ptr<CRUserVideoStream> tile(const std::string& user) { return area()->tileFor(user); }
    const Ids& online() { return CROperationManager::shareManager()->onlineUsers(); }

    // The users in the strip from left to right, the placeholder standing for the lecturer.
    Ids stripOrder()
    {
        std::vector<std::pair<double, std::string>> placed;
        // Only visible tiles of strip height count, so the big tile is left out, and the
        // placeholder takes the lecturer's place in the strip.
        for (const auto& [user, view] : CROperationManager::shareManager()->userStreamDic())
            if (!view->isHiddenOrHasHiddenAncestor() && view->frame().height() == CRView::TileHeight)
                placed.emplace_back(view->frame().x(), user);
        auto placeholder = area()->placeHolderView();
        if (!placeholder->isHiddenOrHasHiddenAncestor())
            placed.emplace_back(placeholder->frame().x(), *CROperationManager::shareManager()->lecturerID());
        // The pairs sort by x first; equal x values fall back to the user id.
        std::sort(placed.begin(), placed.end());
        Ids order;
        for (const auto& entry : placed)
            order.push_back(entry.second);
        return order;
    }

    // The clock on the bar is what the clock shows for `value` under `status`.
    void expectClock(std::int64_t value, std::int64_t status)
    {
        auto clock = area()->controlBar()->timeTipsButton();
        auto face = ControlBarStatus::clockFace(value, status, ControlBarTitles::localized());
        // Only the first character's colour is compared.
        auto title = clock->attributedTitle();
        EXPECT_EQ(title.string(), face.title) << "status " << status << " value " << value;
        EXPECT_EQ(title.attributesAt(0).foregroundColor, face.titleColor) << "status " << status << " value " << value;
        EXPECT_EQ(clock->image() ? clock->image()->name() : "", face.imageName) << "status " << status;
    }
    void advanceClockTo(std::int64_t elapsed)
    {
        // Advances by the gap between the target and the controller's elapsed time. Example: after
        // joining at 2390, advanceClockTo(2400) advances 10.
        advance(static_cast<double>(elapsed - controller()->alreadyTime()));
        ASSERT_EQ(controller()->alreadyTime(), elapsed);
    }

    // The presence reports as (action, target, reporter), once `count` have come.
    std::vector<Ids> presence(std::size_t count)
    {
        // If the reports do not all come in time, this returns what did come, and the caller's
        // comparison fails; every report must name meeting 9101.
        waitUntil([&] { return service().bodiesFor("Log/agoraLog").size() >= count; }, 5);
        std::vector<Ids> reports;
        for (const auto& body : service().bodiesFor("Log/agoraLog")) {
            EXPECT_EQ(body.value("meeting_id", ""), "9101") << body.dump();
            reports.push_back({ body.value("action", ""), body.value("target_uid", ""), body.value("upload_uid", "") });
        }
        return reports;
    }
};

TEST_F(ClassroomEndToEndTest, ALessonFromLoginToTheClocksCloseAndTheNextLessonOnTheSameWindow)
{
    joinWith("732001");
    auto window = roomWindow();
    const auto normalFrame = window->frame();
    EXPECT_FALSE(loginWindow().isVisible());
    EXPECT_EQ(online(), (Ids { "2001" }));
    // Counted before the others join; the second lesson must end with the same count.
    const auto observersInALesson = NotificationCenter::defaultCenter().observerCount();

    // Others come: a student, the assistant, another student.
    auto ben = participant("2011");
    auto liu = participant("2003");
    auto ana = participant("2010");
    // The join order is ben, liu, ana, yet the online list expects 2003 before 2011, so that list
    // is not in join order.
    ben.join();
    liu.join();
    ana.join();
    EXPECT_EQ(online(), (Ids { "2001", "2003", "2011", "2010" }));
    EXPECT_EQ(stripOrder(), (Ids { "2001", "2003", "2011", "2010" }));
    EXPECT_EQ(window->title(), localizedFormat("ONLINE_COUNT", { "4" }));
    // The local teacher big under the strip.
    EXPECT_EQ(tile("2001")->frame().size, (Size { 1080, 680 - CRView::StripHeight }));

    // Ben leaves and his tile goes.
    ben.leave();
    settle();
    EXPECT_EQ(online(), (Ids { "2001", "2003", "2010" }));
    EXPECT_TRUE(tile("2011")->isHiddenOrHasHiddenAncestor());
    EXPECT_EQ(stripOrder(), (Ids { "2001", "2003", "2010" }));
    EXPECT_TRUE(renderWindowToPng(*window, tempDir() / "classroom-three.png"));

    // The reports go out as separate exchanges, so they may reach the service in any order.
    EXPECT_THAT(presence(5),
        ::testing::UnorderedElementsAreArray(std::vector<Ids> { { "enter", "2001", "2001" }, { "enter", "2011", "2001" },
            { "enter", "2003", "2001" }, { "enter", "2010", "2001" }, { "exit", "2011", "2001" } }));

    // The clock through the warning lead and the overrun to the close.
    advanceClockTo(2400);
    expectClock(2400, 2);
    advanceClockTo(2401);
    expectClock(2401, 3);
    advanceClockTo(2700);
    expectClock(2700, 2);
    advanceClockTo(2701);
    expectClock(10, 4);
    advanceClockTo(3240);
    expectClock(1, 4);
    // The last lesson left the window as a sharer's strip would.
    window->setStyleMask(WindowStyle::Borderless);
    window->setLevel(WindowLevel::Floating);
    window->setFrame({ 400, 0, 656, 56 });
    // At 3299 the room is still up; one more second closes it.
    advanceClockTo(3299);
    EXPECT_TRUE(roomShown());
    advance(1);
    ui().settle();
    EXPECT_FALSE(roomShown());
    EXPECT_TRUE(loginWindow().isVisible());
    // By now there are six reports: the five above and the teacher's own exit.
    EXPECT_EQ(presence(6).back(), (Ids { "exit", "2001", "2001" }));
    // The token must be empty or absent after the close.
    EXPECT_FALSE(QVAccount::getToken().value_or("").size());
    EXPECT_FALSE(AppDelegate::shared()->crView());

    // The next lesson, as a student, on the same window: it starts clean.
    liu.leave();
    ana.leave();
    // The second lesson joins 120 seconds in; its first clock check expects 121 elapsed.
    joinedAfter = 120;
    advance(3);
    auto firstRoom = room();
    joinWith("732012");
    // The same controller and window objects are reused, not rebuilt.
    EXPECT_EQ(room(), firstRoom);
    EXPECT_EQ(roomWindow(), window);
    EXPECT_EQ(window->frame(), normalFrame);
    EXPECT_EQ(window->styleMask(), RoomLeaving::NormalStyleMask);
    EXPECT_EQ(window->level(), WindowLevel::Normal);
    // The max display width follows the restored normal width, not the strip's 656.
    EXPECT_EQ(CROperationManager::shareManager()->maxDisplayWidth(), static_cast<std::int64_t>(normalFrame.width()));
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(), observersInALesson) << "no doubled observers";
    EXPECT_EQ(online(), (Ids { "2012" }));
    EXPECT_EQ(window->title(), localizedFormat("ONLINE_COUNT", { "1" }));
    EXPECT_EQ(controller()->alreadyTime(), 121);
    expectClock(121, 2);
    advance(1);
    // One more second adds exactly one, so only one timer ticks the clock.
    EXPECT_EQ(controller()->alreadyTime(), 122) << "one clock";
    EXPECT_TRUE(controller()->listensToSystemVolume());
}

} // namespace
