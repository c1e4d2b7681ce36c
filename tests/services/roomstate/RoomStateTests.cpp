/*
 * Tests the two process-wide room states, one for the classroom and one for other rooms, which
 * share the RoomOperationState interface. The tests cover their defaults, what cleanObject resets
 * or keeps in each, the network quality image table, and that a process reset yields fresh
 * instances.
 */
#include "platform/foundation/ProcessState.h"
#include "services/roomstate/CROperationManager.h"
#include "services/roomstate/ZRVideoOperationManager.h"
#include "tests/support/ProcessFixture.h"

#include <gtest/gtest.h>

namespace {

using RoomStateTest = testsupport::ProcessFixture;

// Puts a lesson's worth of values into either room state.
void fillLesson(RoomOperationState& state)
{
    state.onlineUsers() = { "7", "8" };
    // A null stream still counts as an entry, which shows whether a reset empties the map.
    state.userStreamDic()["7"] = nullptr;
    state.setClassStatusType(2);
    state.setYbType(2);
    state.setMaxDisplayCount(4);
    state.setMaxDisplayWidth(900);
    state.setTotalPageNumber(3);
    state.setCurrentPageNumber(2);
    state.setLocalVideoClose(true);
    state.setSaveLocalVideoStatus(true);
    state.setCurrentEnterFullScreen(true);
    state.setSaveRootWindowPlacement({ { 10, 20, 800, 600 }, true, false });
    state.setAtScreenPointForShareBtn({ 5, 6 });
}

// Values both states hold when new and that the classroom returns to after reset: no online users,
// ybType 1, width 1080, page 1 of 0.
void expectNewLessonDefaults(const RoomOperationState& state)
{
    EXPECT_TRUE(state.onlineUsers().empty());
    EXPECT_EQ(state.ybType(), 1);
    EXPECT_EQ(state.maxDisplayCount(), 0);
    EXPECT_EQ(state.maxDisplayWidth(), 1080);
    EXPECT_EQ(state.totalPageNumber(), 0);
    EXPECT_EQ(state.currentPageNumber(), 1);
}

TEST_F(RoomStateTest, NewStatesHoldTheirDefaults)
{
    auto classroom = CROperationManager::shareManager();
    expectNewLessonDefaults(*classroom);
    // The classroom starts at class status 1, while the other room starts at 0 until it is reset
    // to 1.
    EXPECT_EQ(classroom->classStatusType(), 1);
    EXPECT_FALSE(classroom->isMuteAllRemoteVideo());
    EXPECT_EQ(classroom->lecturerID(), std::nullopt);
    EXPECT_EQ(classroom->saveScreen(), nullptr);
    EXPECT_EQ(classroom->eventMouseClick(), nullptr);
    // Seven images, one for each network quality from 0 to 6.
    EXPECT_EQ(classroom->networkStatusArray(),
        (std::vector<std::string> { "icon_gray", "icon_green", "icon_yellow", "icon_yellow", "icon_red", "icon_red", "icon_gray" }));

    auto other = ZRVideoOperationManager::shareManager();
    expectNewLessonDefaults(*other);
    EXPECT_EQ(other->classStatusType(), 0) << "no room has reset it yet";
    EXPECT_EQ(other->windowDisplayLayout(), 1);
    EXPECT_EQ(other->networkStatusArray().size(), 7u);
}

TEST_F(RoomStateTest, ClassroomResetClearsTheLessonAndKeepsCameraAndWindowFacts)
{
    auto state = CROperationManager::shareManager();
    fillLesson(*state);
    state->setIsMuteAllRemoteVideo(true);
    state->setLecturerID("7");

    // Lesson values go back to their defaults, while the camera, full-screen, window placement and
    // lecturer id values survive.
    state->cleanObject();

    expectNewLessonDefaults(*state);
    EXPECT_TRUE(state->userStreamDic().empty());
    EXPECT_EQ(state->classStatusType(), 1);
    EXPECT_FALSE(state->isMuteAllRemoteVideo());
    EXPECT_TRUE(state->localVideoClose());
    EXPECT_TRUE(state->saveLocalVideoStatus());
    EXPECT_TRUE(state->currentEnterFullScreen());
    EXPECT_EQ(state->lecturerID(), "7");
    EXPECT_EQ(state->saveRootWindowPlacement(), (platform::WindowPlacement { { 10, 20, 800, 600 }, true, false }));
}

TEST_F(RoomStateTest, OtherRoomsResetKeepsTilesAndPaging)
{
    auto state = ZRVideoOperationManager::shareManager();
    fillLesson(*state);
    state->setRemoteVideoCloseAll(true);
    state->setWindowDisplayLayout(2);
    state->setChannleUserCountChange(true);

    // This reset keeps the streams, the paging and ybType. It clears the online users and several
    // flags, and sets class status and layout to 1. saveLocalVideoStatus survives here while
    // localVideoClose does not.
    state->cleanObject();

    EXPECT_TRUE(state->onlineUsers().empty());
    EXPECT_EQ(state->userStreamDic().size(), 1u);
    EXPECT_EQ(state->totalPageNumber(), 3);
    EXPECT_EQ(state->currentPageNumber(), 2);
    EXPECT_EQ(state->ybType(), 2);
    EXPECT_EQ(state->classStatusType(), 1);
    EXPECT_EQ(state->windowDisplayLayout(), 1);
    EXPECT_FALSE(state->localVideoClose());
    EXPECT_FALSE(state->remoteVideoCloseAll());
    EXPECT_FALSE(state->channleUserCountChange());
    EXPECT_FALSE(state->currentEnterFullScreen());
    EXPECT_TRUE(state->saveLocalVideoStatus());
}

TEST_F(RoomStateTest, NetworkQualityImages)
{
    // Qualities 0 and 6 map to gray, 3 to yellow and 5 to red; -1 and 7 fall outside the table and
    // give no image.
    const std::pair<std::int64_t, std::optional<std::string>> cases[] = {
        { 0, "icon_gray" }, { 1, "icon_green" }, { 3, "icon_yellow" }, { 5, "icon_red" }, { 6, "icon_gray" },
        { -1, std::nullopt }, { 7, std::nullopt },
    };
    for (const auto& [quality, image] : cases)
        EXPECT_EQ(networkQualityImageName(quality), image) << quality;
}

TEST_F(RoomStateTest, StatesAreProcessWideAndFreshAfterReset)
{
    EXPECT_EQ(CROperationManager::shareManager(), CROperationManager::shareManager());
    EXPECT_EQ(ZRVideoOperationManager::shareManager(), ZRVideoOperationManager::shareManager());
    CROperationManager::shareManager()->setYbType(2);
    // After the process reset, the shared state is new again, so ybType is back to 1.
    platform::ProcessState::resetAllForTesting();
    EXPECT_EQ(CROperationManager::shareManager()->ybType(), 1);
}

} // namespace
