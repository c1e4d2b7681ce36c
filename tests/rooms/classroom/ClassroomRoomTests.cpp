#include "tests/rooms/classroom/ClassroomFixture.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/rtc/RtcVideoLayout.h"
#include "platform/rtc/SimulatedMediaService.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Image.h"
#include "platform/ui/WindowRenderer.h"
#include "rooms/classroom/CRPlaceholderView.h"
#include "rooms/classroom/CRUserInfoView.h"
#include "rooms/classroom/YBControlBar.h"
#include "services/account/QVAccount.h"
#include "services/realtime/AgoraManager.h"
#include "services/realtime/RoomNotificationNames.h"
#include "shell/widgets/ZRBaseButton.h"
#include "rooms/common/ControlBarColors.h"
#include "tests/rooms/support/ButtonLook.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

using namespace platform;

namespace {

using Ids = std::vector<std::string>;
using Reports = std::vector<std::vector<std::string>>;

class ClassroomRoomTest : public ClassroomFixture { };

TEST_F(ClassroomRoomTest, TheRoomStartsWithTheOwnTileTheClockAndTheLessonsTimes)
{
    join("732010");
    auto room = controller();
    EXPECT_EQ(room->userID(), "2010");
    EXPECT_EQ(room->totalTime(), 2700);
    EXPECT_EQ(room->warningTime(), 300);
    EXPECT_EQ(room->delayTime(), 600);
    // Joined 60 s in; one step when the window appeared and one per second since.
    EXPECT_GE(room->alreadyTime(), JoinedAfterSeconds + 1);
    EXPECT_TRUE(room->listensToSystemVolume());
    EXPECT_EQ(room->micphoneTitle(), localized("SELECT_DEVICE_VIEW_LABEL_MICROPHONE"));

    // The own first frame puts the local user online and alone in the area.
    EXPECT_EQ(online(), (Ids { "2010" }));
    EXPECT_EQ(window()->title(), localizedFormat("ONLINE_COUNT", { "1" }));
    EXPECT_EQ(state()->lecturerID(), "2010");
    EXPECT_FALSE(tile("2010")->isHiddenOrHasHiddenAncestor());
    EXPECT_EQ(tile("2010")->frame().size, area()->rootView()->frame().size);
    EXPECT_TRUE(tile("2011")->isHidden());
    EXPECT_EQ(state()->userStreamDic().size(), 7u);
    EXPECT_EQ(presence(1), (Reports { { "enter", "2010", "2010" } }));

    // The close button is the finish button's road.
    window()->performClose();
    EXPECT_TRUE(window()->attachedSheet());
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(ui->answerSheet(*window(), ModalResponse::SecondButton));
}

TEST_F(ClassroomRoomTest, ParticipantsTakeTheirPlacesInTheOnlineOrderAndLoseTheirTilesWhenTheyLeave)
{
    join("732010");
    auto student = participant("2011");
    auto assistant = participant("2003");
    auto teacher = participant("2001");
    student.join();
    assistant.join();
    teacher.join();
    EXPECT_EQ(online(), (Ids { "2001", "2003", "2010", "2011" }));
    EXPECT_EQ(window()->title(), localizedFormat("ONLINE_COUNT", { "4" }));
    // The teacher is big; the strip holds his placeholder first, then the others in order.
    EXPECT_EQ(state()->lecturerID(), "2001");
    EXPECT_TRUE(tile("2001")->isLecturer());
    auto x = [&](const std::shared_ptr<View>& view) { return view->frame().x(); };
    EXPECT_LT(x(area()->placeHolderView()), x(tile("2003")));
    EXPECT_LT(x(tile("2003")), x(tile("2010")));
    EXPECT_LT(x(tile("2010")), x(tile("2011")));
    EXPECT_EQ(area()->placeHolderView()->infoView()->currentUserID(), "2001");
    // Their video is bound to their tiles.
    auto& media = *SimulatedMediaService::shared();
    EXPECT_TRUE(media.pictureForView(tile("2011")->streamView().get()));

    // Quality on the tiles: the teacher's also on his placeholder.
    teacher.setNetworkQuality(2, 5);
    advance(3);
    EXPECT_EQ(tile("2001")->infoView()->networkQuality(), 5);
    EXPECT_EQ(area()->placeHolderView()->infoView()->networkQuality(), 5);

    student.leave();
    settle();
    EXPECT_EQ(online(), (Ids { "2001", "2003", "2010" }));
    EXPECT_TRUE(tile("2011")->isHidden());

    // The teacher leaves: the local user is big again.
    teacher.dropOut();
    settle();
    EXPECT_EQ(state()->lecturerID(), "2010");
    EXPECT_EQ(online(), (Ids { "2003", "2010" }));
    EXPECT_TRUE(tile("2001")->isHidden());
    EXPECT_TRUE(tile("2010")->isLecturer());

    // The reports go out as separate exchanges, so they may reach the service in any order.
    EXPECT_THAT(presence(6),
        ::testing::UnorderedElementsAreArray(Reports { { "enter", "2010", "2010" }, { "enter", "2011", "2010" },
            { "enter", "2003", "2010" }, { "enter", "2001", "2010" }, { "exit", "2011", "2010" },
            { "exit", "2001", "2010" } }));
}

TEST_F(ClassroomRoomTest, ALecturerOtherThanTheTeacherWhoLeavesIsNotShownBigAgain)
{
    join("732010");
    auto student = participant("2011");
    auto other = participant("2012");
    student.join();
    other.join();
    // The student was made the lecturer (as a double click on his tile does).
    state()->setLecturerID(std::string("2011"));
    area()->updateUserStreamLayout();
    ui->settle();
    ASSERT_TRUE(tile("2011")->isLecturer());

    student.dropOut();
    settle();
    EXPECT_EQ(state()->lecturerID(), "2010");
    EXPECT_TRUE(tile("2011")->isHidden());
    EXPECT_FALSE(tile("2011")->isLecturer());
    EXPECT_TRUE(tile("2010")->isLecturer());
    auto& media = *SimulatedMediaService::shared();
    EXPECT_FALSE(media.pictureForView(tile("2011")->streamView().get()));
}

// What the big view shows of the lecturer: the render mode his view has,
// and the black bars beside his picture, measured in the window's picture
// on a row inside the pattern's top colour band (none when the picture is
// cropped to fill the view; one on each side when it is fitted whole).
struct BigPicture {
    std::optional<RtcRenderMode> mode;
    int leftBar { -1 };
    int rightBar { -1 };
};

class ClassroomLecturerPictureTest : public ClassroomFixture, public ::testing::WithParamInterface<bool> {
protected:
    static bool teacherFirst() { return GetParam(); }

    // Draws the room window to `name` and reads `user`'s picture out of it.
    BigPicture bigPicture(const std::string& user, const std::string& name)
    {
        BigPicture shown;
        auto stream = tile(user)->streamView();
        if (auto picture = SimulatedMediaService::shared()->pictureForView(stream.get()))
            shown.mode = picture->renderMode;
        const auto path = picturePath(name + (teacherFirst() ? "-teacher-first.png" : "-teacher-last.png"));
        EXPECT_TRUE(renderWindowToPng(*window(), path, 1));
        auto image = Image::fromFile(path);
        if (!image)
            return shown;
        // Window coordinates grow upwards from the bottom, the image's rows
        // down from the top; 40 rows into the view lie below the tile's badge
        // and inside the top band however the picture is laid.
        const Rect view = stream->convertRectToView(stream->bounds(), nullptr);
        const int row = static_cast<int>(window()->frame().height() - view.maxY()) + 40;
        const int left = static_cast<int>(view.x());
        const int right = static_cast<int>(view.maxX());
        int first = right;
        int end = left;
        for (int x = left; x < right; ++x) {
            if (image->pixelAt(x, row) == RtcVideoLayout::kBlack)
                continue;
            first = std::min(first, x);
            end = x + 1;
        }
        shown.leftBar = first - left;
        shown.rightBar = right - end;
        return shown;
    }
};

// The teacher's picture is shown whole in the big view, with black bars on
// its sides, and so again after he has left and come back: his new video
// binding does not bring back the cropping fill.
TEST_P(ClassroomLecturerPictureTest, TheTeachersPictureIsShownWholeAlsoAfterHeRejoins)
{
    join("732010");
    auto teacher = participant("2001");
    auto classmate = participant("2011");
    if (teacherFirst()) {
        teacher.join();
        classmate.join();
    } else {
        classmate.join();
        teacher.join();
    }
    ASSERT_TRUE(tile("2001")->isLecturer());
    const auto before = bigPicture("2001", "classroom-before-rejoin");
    EXPECT_EQ(before.mode, RtcRenderMode::Fit) << "render mode 1 is the cropping fill, 2 the fit";
    EXPECT_GT(before.leftBar, 0);
    EXPECT_GT(before.rightBar, 0);

    teacher.leave();
    settle();
    ASSERT_TRUE(tile("2010")->isLecturer());
    teacher.join();
    ASSERT_TRUE(tile("2001")->isLecturer());
    const auto after = bigPicture("2001", "classroom-after-rejoin");
    EXPECT_EQ(after.mode, RtcRenderMode::Fit) << "render mode 1 is the cropping fill, 2 the fit";
    EXPECT_EQ(after.leftBar, before.leftBar);
    EXPECT_EQ(after.rightBar, before.rightBar);
}

INSTANTIATE_TEST_SUITE_P(ArrivalOrder, ClassroomLecturerPictureTest, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "TeacherBeforeAClassmate" : "TeacherAfterAClassmate"; });

TEST_F(ClassroomRoomTest, SomeoneWithoutATileIsNeitherListedNorReported)
{
    join("732010");
    auto stranger = participant("2999");
    stranger.join();
    EXPECT_EQ(online(), (Ids { "2010" }));
    EXPECT_EQ(window()->title(), localizedFormat("ONLINE_COUNT", { "1" }));
    stranger.leave();
    settle();
    // No "enter" for him; his departure is reported like any other.
    EXPECT_THAT(presence(2), ::testing::UnorderedElementsAreArray(Reports { { "enter", "2010", "2010" }, { "exit", "2999", "2010" } }));
    EXPECT_EQ(online(), (Ids { "2010" }));
}

TEST_F(ClassroomRoomTest, TheFinishButtonAsksOnceAndCancelKeepsTheLesson)
{
    join("732001");
    auto finish = area()->controlBar()->finishClassBtn();
    ui->click(*finish);
    auto sheet = window()->attachedSheet();
    ASSERT_TRUE(sheet);
    controller()->finishClassEvent(*finish);
    EXPECT_EQ(window()->attachedSheet(), sheet) << "one confirmation";
    ASSERT_TRUE(ui->answerSheet(*window(), ModalResponse::SecondButton));
    EXPECT_FALSE(window()->attachedSheet());
    EXPECT_FALSE(finish->ignoresClick());
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(controller()->leaving().isRunning());

    // OK leaves: the media stopped, the stored values blank, the window closed.
    controller()->finishClassEvent(*finish);
    ASSERT_TRUE(ui->answerSheet(*window(), ModalResponse::FirstButton));
    ui->settle();
    EXPECT_FALSE(window()->isVisible());
    EXPECT_FALSE(AgoraManager::shareInstance()->agoraKit());
    EXPECT_FALSE(QVAccount::getUserID().value_or("").size());
    EXPECT_FALSE(QVAccount::getToken().value_or("").size());
    EXPECT_FALSE(controller()->existingVideoView());
    EXPECT_FALSE(controller()->hasClock());
    EXPECT_FALSE(controller()->listensToSystemVolume());
    EXPECT_THAT(presence(2), ::testing::UnorderedElementsAreArray(Reports { { "enter", "2001", "2001" }, { "exit", "2001", "2001" } }));
    EXPECT_EQ(controller()->leaving().phase(), RoomLeaving::Phase::Left);
}

TEST_F(ClassroomRoomTest, OnlyTheTeacherAndTheAssistantSeeTheWarningAndTheOverrun)
{
    struct Case {
        const char* code;
        std::int64_t second; // of the lesson, after one tick
        bool marked; // shown red: the last minutes or the overrun
    } cases[] = {
        { "732001", 2401, true },
        { "732003", 2401, true },
        { "732010", 2401, false },
        { "732001", 2701, true },
        { "732003", 2701, true },
        { "732010", 2701, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " at " + std::to_string(c.second));
        joinedAfter = c.second - 1;
        join(c.code);
        advance(1);
        ASSERT_GE(controller()->alreadyTime(), c.second);
        ASSERT_LT(controller()->alreadyTime(), c.second + 5);
        const auto look = ButtonLook::of(*area()->controlBar()->timeTipsButton());
        EXPECT_EQ(look.color == ControlBarColors::red(), c.marked) << look;
        controller()->quickClassVideo();
        settle();
        ASSERT_FALSE(window()->isVisible());
        room.reset();
    }
}

TEST_F(ClassroomRoomTest, TheClockClosesTheRoomOnceEvenWithAConfirmationOpen)
{
    joinedAfter = 3280;
    join("732001");
    const auto observers = NotificationCenter::defaultCenter().observerCount();
    controller()->finishClassEvent(*area()->controlBar()->finishClassBtn());
    ASSERT_TRUE(window()->attachedSheet());
    advance(static_cast<double>(3299 - controller()->alreadyTime()));
    EXPECT_TRUE(window()->isVisible());
    advance(1);
    EXPECT_FALSE(window()->isVisible());
    EXPECT_FALSE(window()->attachedSheet());
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(), observers - CRViewController::observedNotificationNames().size());

    // A step or a confirmation arriving late changes nothing.
    controller()->computTime();
    controller()->quickClassVideo();
    advance(5);
    auto reports = presence(2);
    EXPECT_EQ(std::count(reports.begin(), reports.end(), std::vector<std::string> { "exit", "2001", "2001" }), 1);
}

TEST_F(ClassroomRoomTest, TheStripPagesByTheWindowsWidthExceptWhileTheLocalUserShares)
{
    join("732010");
    auto resize = [&](double width) {
        auto frame = window()->frame();
        frame.size.width = width;
        window()->setFrame(frame);
        ui->settle();
    };
    resize(1019);
    EXPECT_EQ(state()->maxDisplayCount(), 4);
    EXPECT_EQ(state()->maxDisplayWidth(), 1019);
    resize(1020);
    EXPECT_EQ(state()->maxDisplayCount(), 5);
    state()->setClassStatusType(2);
    QVAccount::saveShareUserID(std::string("2010"));
    resize(1400);
    EXPECT_EQ(state()->maxDisplayCount(), 5);
    EXPECT_EQ(state()->maxDisplayWidth(), 1020);
}

TEST_F(ClassroomRoomTest, LeavingWhileSharingTellsTheOthersTheShareHasEnded)
{
    join("732001");
    auto student = participant("2010");
    student.join();
    state()->setClassStatusType(2);
    QVAccount::saveShareUserID(std::string("2001"));
    controller()->quickClassVideo();
    settle();
    EXPECT_EQ(student.receivedActions(), (std::vector<std::string> { "stopShareScreen" }));
    EXPECT_FALSE(window()->isVisible());
}

} // namespace
