// Who is online and in which order, who is shown large, and the two layouts.
#include "rooms/small_class/YBViewController.h"

#include "rooms/small_class/YBRoomModes.h"

#include "platform/foundation/Log.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/common/FourThreeGrid.h"
#include "rooms/common/RemoteVideosOff.h"
#include "rooms/small_class/SmallClassOnlineOrder.h"
#include "rooms/small_class/YBCanvas.h"
#include "rooms/small_class/YBShareLIstWindow.h"
#include "rooms/small_class/YBUserAreaView.h"
#include "rooms/small_class/YBUserBigAreaView.h"
#include "rooms/small_class/YBUserVideoStream.h"
#include "rooms/small_class/YBVideoView.h"
#include "services/account/QVAccount.h"
#include "services/account/QVSecretKeyManager.h"
#include "services/realtime/AgoraManager.h"
#include "services/roomstate/ZRVideoOperationManager.h"
#include "services/util/MediaUserID.h"
#include "shell/widgets/KWLabel.h"
#include "shell/widgets/ZRBaseButton.h"

#include <algorithm>

using namespace platform;

namespace {
using namespace YBRoomModes;
// This value is stored as the room type when the layout button leaves grid mode.
constexpr std::int64_t kLecturer = 1;
// The title bar's height, which the grid leaves out of the window's frame.
constexpr double kTitleBarHeight = 22;
}

// === Coming and going

void YBViewController::createUserTopAreaVideoSteam(const std::string& userID)
{
    // The call does nothing without the video view, and it ignores a user already online, so a
    // repeated join does not add a second tile.
    if (!m_videoView || isOnline(userID))
        return;
    // The own tile is reused if it already exists. Every remote user gets a new tile.
    std::shared_ptr<YBUserVideoStream> tile = userID == ownID() ? tileFor(userID) : nullptr;
    if (!tile)
        tile = create<YBUserVideoStream>();
    tile->setUserID(userID);
    tile->nameLabel()->setText(nameOf(userID));
    // All remote video off holds for whoever comes later too: no picture of
    // his comes, and his tile says so in every layout.
    if (RemoteVideosOff::covers(m_voManager->remoteVideoCloseAll(), userID, ownID()))
        tile->setVideoStatusType(VideoStatusType::VideoOff);
    // A dictionary entry under the same id is replaced by the new tile.
    m_voManager->userStreamDic()[userID] = tile;

    // Only the sharer shows the column; a viewer of another's share keeps
    // the newcomer's tile where it goes after the share.
    const bool ownShareRuns = localUserShares();
    // The tile's parent is chosen by state: the share column during the own share, the grid area
    // in grid mode, or otherwise the lecturer strip.
    if (ownShareRuns)
        listWindow()->videoCanvasView()->addSubview(tile);
    else if (m_voManager->ybType() == kGrid)
        m_videoView->showAllView()->addSubview(tile);
    else
        m_videoView->userAreaView()->videoStreamView()->addSubview(tile);

    // The order is built from the teacher, the assistant and the own id. insert adds the user to
    // the online list in the position this order gives.
    SmallClassOnlineOrder order { m_skManager->teacher_id(), m_skManager->assistant_id(), ownID() };
    order.insert(m_voManager->onlineUsers(), userID);

    // During the own share only the column is laid out again, sized by the new online count.
    if (ownShareRuns) {
        listWindow()->layoutForUserVideoStreamArea(static_cast<std::int64_t>(m_voManager->onlineUsers().size()));
    } else if (m_voManager->classStatusType() == kShareRuns) {
        // The share fills the view (the areas are hidden); the layouts run
        // again when it ends.
    } else if (m_voManager->ybType() == kGrid) {
        modifyShowAllLocalLayout();
    } else {
        lecturerModeLayout();
        // On a join, updateUserBigAreaCanvas decides who is shown big.
        updateUserBigAreaCanvas(userID, true);
    }
}

void YBViewController::eraseOnline(const std::string& userID)
{
    auto& online = m_voManager->onlineUsers();
    // The erase-remove step drops every occurrence of the id. An id that is not present leaves the
    // list unchanged.
    online.erase(std::remove(online.begin(), online.end(), userID), online.end());
}

// With withVideo, the tile's canvas is also taken from its parent. The dictionary entry is erased
// even when no tile exists.
void YBViewController::removeTile(const std::string& userID, bool withVideo)
{
    if (auto tile = tileFor(userID)) {
        if (withVideo)
            tile->userCanvas()->removeFromSuperview();
        tile->removeFromSuperview();
    }
    m_voManager->userStreamDic().erase(userID);
}

// The teacher is returned only if his id is set, non-empty and online. Otherwise the own id is
// returned.
std::string YBViewController::teacherOrOwnID() const
{
    auto teacher = m_skManager->teacher_id();
    if (teacher && !teacher->empty() && isOnline(*teacher))
        return *teacher;
    return ownID();
}

void YBViewController::userLeaveClass(const std::string& userID)
{
    if (!m_videoView)
        return;
    // wasBig is read before the removal so it still names the participant who is leaving.
    const bool wasBig = bigUserID() == userID;
    // This runs after the user has left the online list, so when the teacher leaves, the big id
    // falls back to the own id.
    auto followBigId = [&] {
        if (wasBig)
            setBigUserID(teacherOrOwnID());
    };
    if (m_voManager->classStatusType() == kShareRuns) {
        // No video moves while the share runs: only the big id follows.
        eraseOnline(userID);
        removeTile(userID, true);
        if (m_listWindow && localUserShares())
            m_listWindow->layoutForUserVideoStreamArea(static_cast<std::int64_t>(m_voManager->onlineUsers().size()));
        followBigId();
        return;
    }
    if (m_voManager->ybType() == kGrid) {
        eraseOnline(userID);
        removeTile(userID, true);
        modifyShowAllLocalLayout();
        followBigId();
        return;
    }
    // In lecturer mode, when the teacher was big, the big area's borrowed canvas is removed but
    // the tile's canvas is kept, and the own user is shown big. Any other big user's canvas goes
    // with its tile, and the teacher or the own user takes the big area.
    if (wasBig) {
        eraseOnline(userID);
        if (isTeacher(userID)) {
            if (auto shown = m_videoView->userBigAreaView()->tempCanvas())
                shown->removeFromSuperview();
            removeTile(userID, false);
            showInBigArea(ownID());
        } else {
            removeTile(userID, true);
            layoutTeacherOrOwnerBigArea();
        }
    } else {
        eraseOnline(userID);
        removeTile(userID, false);
    }
    // The strip is laid out again, the big area is re-chosen as a non-join, and the view receives
    // true once at most one participant remains.
    m_videoView->userAreaView()->updateUserAreaViewLayout();
    updateUserBigAreaCanvas(userID, false);
    if (m_voManager->onlineUsers().size() <= 1)
        m_videoView->updateUserAreaViewLayout(true);
}

// === The big view

void YBViewController::updateUserBigAreaCanvas(const std::string& userID, bool isJoin)
{
    // On a leave (isJoin false), the big area goes to the teacher if he is online, otherwise to
    // the own user if online, and otherwise it is left as it is.
    if (!m_videoView)
        return;
    auto teacher = m_skManager->teacher_id();
    const bool teacherOnline = teacher && !teacher->empty() && isOnline(*teacher);
    const auto own = ownID();
    if (!isJoin) {
        if (teacherOnline)
            switchUserVideoSize(*teacher);
        else if (isOnline(own))
            switchUserVideoSize(own);
        return;
    }
    // A join of the user already shown big, or of the teacher, puts that user in the big area.
    if (bigUserID() == userID || isTeacher(userID)) {
        switchUserVideoSize(userID);
        return;
    }
    // When the own user joins while the online teacher is big, the own tile gets a filled small
    // stream and the teacher is shown big again. Otherwise the own user goes big.
    if (userID == own) {
        if (teacherOnline && bigUserID() == *teacher) {
            m_agoraManager->updateVideoCanvas(own, kFill, true);
            m_agoraManager->setVideoStreamType(kSmallStream, mediaUserIDFromText(own));
            switchUserVideoSize(*teacher);
        } else {
            switchUserVideoSize(own);
        }
        return;
    }
    // For any other newcomer, the big area is re-chosen in this priority: the teacher, then the
    // own user, then the newcomer. The newcomer's canvas is then set to fill with the small
    // stream.
    if (teacherOnline)
        switchUserVideoSize(*teacher);
    else if (isOnline(own))
        switchUserVideoSize(own);
    else
        switchUserVideoSize(userID);
    m_agoraManager->updateVideoCanvas(userID, kFill, false);
    m_agoraManager->setVideoStreamType(kSmallStream, mediaUserIDFromText(userID));
}

// The current big participant's tile gets a placeholder and its filled canvas back, on the small
// stream, and takes over the big area's status before the new user is shown.
void YBViewController::switchUserVideoSize(const std::string& userID)
{
    if (!m_videoView)
        return;
    auto big = m_videoView->userBigAreaView();
    if (auto current = bigUserID()) {
        if (auto shown = tileFor(*current)) {
            shown->displayPlaceholderVideoStream(true);
            m_agoraManager->updateVideoCanvas(*current, kFill, *current == ownID());
            shown->updateLayoutForChange(shown->userCanvas(), false);
            shown->setHostStatus(false);
            shown->setVideoStatusType(big->videoStatusType());
            m_agoraManager->setVideoStreamType(kSmallStream, mediaUserIDFromText(*current));
        }
    }
    showInBigArea(userID);
}

void YBViewController::showInBigArea(const std::string& userID)
{
    auto big = m_videoView->userBigAreaView();
    // The big id changes even when the user has no tile, because the lookup comes after it.
    setBigUserID(userID);
    auto tile = tileFor(userID);
    if (!tile)
        return;
    tile->displayPlaceholderVideoStream(false);
    big->updateLayoutForChange(tile->userCanvas(), false);
    tile->setHostStatus(true);
    big->setVideoStatusType(tile->videoStatusType());
    big->nameLabel()->setText(nameOf(userID));
    // The big participant gets the stream type opposite to the small one, and an unfilled canvas.
    m_agoraManager->setVideoStreamType(!kSmallStream, mediaUserIDFromText(userID));
    m_agoraManager->updateVideoCanvas(userID, !kFill, userID == ownID());
}

void YBViewController::layoutTeacherOrOwnerBigArea()
{
    if (m_videoView)
        showInBigArea(teacherOrOwnID());
}

// === Layouts

void YBViewController::lecturerModeLayout()
{
    // With one participant or fewer, the strip is not laid out.
    if (m_voManager->onlineUsers().size() <= 1)
        return;
    m_videoView->updateUserAreaViewLayout(false);
    m_videoView->userAreaView()->updateUserAreaViewLayout();
}

void YBViewController::modifyLecturerLocalLayout()
{
    if (!m_videoView)
        return;
    m_videoView->userBigAreaView()->setHidden(false);
    // The flag passed to the view is true while fewer than two participants are online.
    m_videoView->updateUserAreaViewLayout(m_voManager->onlineUsers().size() < 2);
    m_videoView->userAreaView()->updateUserAreaViewLayout();
    if (auto big = bigUserID())
        updateUserBigAreaCanvas(*big, true);
}

void YBViewController::modifyShowAllLocalLayout()
{
    auto host = window();
    if (!m_videoView || !host)
        return;
    const auto frame = host->frame();
    const auto& online = m_voManager->onlineUsers();
    // The grid fills the window minus the title bar. For example, a 1280 by 742 window gives a
    // 1280 by 720 area.
    auto grid = FourThreeGrid::search(frame.width(), frame.height() - kTitleBarHeight, static_cast<std::int64_t>(online.size()));
    m_videoView->userBigAreaView()->setHidden(true);
    // A copy: a tile shown again may change the room's lists through the media service.
    const auto users = online;
    // Each participant's position in the online list selects its cell in the grid.
    for (std::size_t index = 0; index < users.size(); ++index)
        if (auto tile = tileFor(users[index]))
            layoutShowAllTile(*tile, index, grid);
}

void YBViewController::layoutShowAllTile(YBUserVideoStream& tile, std::size_t index, const FourThreeGrid& grid)
{
    auto area = m_videoView->showAllView();
    // A tile without a user id is treated as the empty id.
    const auto id = tile.userID().value_or(std::string());
    const bool local = id == ownID();
    auto cell = grid.cellFrame(static_cast<std::int64_t>(index));
    tile.setHidden(false);
    area->addSubview(tile.sharedAs<View>());
    tile.remakeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(area).offset(cell.y());
        make.left().equalTo(area).offset(cell.x());
        make.width().equalTo(cell.width());
        make.height().equalTo(cell.height());
    });
    tile.updateListStatusLayout(false);
    tile.setHostStatus(false);
    // The tile of the participant shown big gets its placeholder and canvas back, and takes over
    // the big area's status.
    if (bigUserID() == id) {
        tile.displayPlaceholderVideoStream(true);
        tile.updateLayoutForChange(tile.userCanvas(), false);
        tile.setVideoStatusType(m_videoView->userBigAreaView()->videoStatusType());
    }
    m_agoraManager->updateVideoCanvas(id, kFill, local);
    // The status of a remote tile is refreshed only when remote video is not all off. A tile with
    // remoteVideoStatus set shows VideoOff, and every other tile shows video and is displayed.
    if (!local && !m_voManager->remoteVideoCloseAll()) {
        if (tile.remoteVideoStatus()) {
            tile.setVideoStatusType(VideoStatusType::VideoOff);
        } else {
            tile.setVideoStatusType(VideoStatusType::Video);
            tile.setDisplayStatus(true);
        }
    }
    // The teacher's stream-type flag is false, and every other participant's is true.
    m_agoraManager->setVideoStreamType(!isTeacher(id), mediaUserIDFromText(id));
}

void YBViewController::localLayoutEvent(ZRBaseButton& button)
{
    closePopView();
    // The layout cannot be switched with fewer than two participants online. The button's new
    // status true selects the grid, and false selects lecturer mode.
    if (m_voManager->onlineUsers().size() < 2 || !m_videoView)
        return;
    button.setCustomStatus(!button.customStatus());
    if (button.customStatus()) {
        m_voManager->setYbType(kGrid);
        modifyShowAllLocalLayout();
    } else {
        m_voManager->setYbType(kLecturer);
        modifyLecturerLocalLayout();
    }
    // The grid view and the lecturer view are shown according to the button's new status, and
    // never together.
    m_videoView->showAllView()->setHidden(!button.customStatus());
    m_videoView->lecturerView()->setHidden(button.customStatus());
}

// === Notifications of the tiles and the page

void YBViewController::turnPageUserVideoStreamShutup(const Notification& notification)
{
    auto id = notification.info.find("userID");
    auto status = notification.info.find("status");
    // Both keys are required. A status of "1" mutes that user's remote video stream, and any other
    // value unmutes it.
    if (id == notification.info.end() || status == notification.info.end())
        return;
    m_agoraManager->muteRemoteVideoStreamForUser(mediaUserIDFromText(id->second), status->second == "1");
}

void YBViewController::mouseClickDouble(const Notification& notification)
{
    auto found = notification.info.find("userID");
    // A double click does nothing in grid mode or while a share runs. Only a tile showing live
    // video that is not closed remotely moves into the big area.
    if (found == notification.info.end() || m_voManager->ybType() == kGrid
        || m_voManager->classStatusType() == kShareRuns)
        return;
    auto tile = tileFor(found->second);
    if (!tile || tile->videoStatusType() != VideoStatusType::Video || tile->remoteVideoStatus())
        return;
    switchUserVideoSize(found->second);
}

void YBViewController::userOnlineHX(const Notification& notification)
{
    auto newcomer = notification.info.find("userID");
    // A missing id reaches the replies as an empty string.
    m_newcomerReplies.arrived(newcomer == notification.info.end() ? std::string() : newcomer->second);
}

void YBViewController::answerNewcomer(const std::string& newcomer)
{
    // No reply is sent until the own user id is known.
    const auto own = QVAccount::getUserID();
    if (!own || own->empty())
        return;
    // While this client shares, it announces the share to the group again so the newcomer learns
    // of it.
    if (localUserShares())
        sendCommand("startShareScreen", m_skManager->im_group_id());
    // Whether or not a share runs.
    if (!m_videoView)
        return;
    // The helper picks the addressee for a running mute-all from the own id, the newcomer, and the
    // mute-all button's status. When it returns none, nothing is sent.
    if (auto to = NewcomerReplies::runningMuteAllAddressee(own, newcomer, m_videoView->controlBar()->allMuteBtn()->customStatus()))
        sendCommand("audioMuteAll", *to);
}

void YBViewController::userBigStatusUpdate(const Notification* notification)
{
    // A null notification sets the big area from the all-remote-off flag alone.
    if (!m_videoView)
        return;
    auto big = m_videoView->userBigAreaView();
    auto statusFor = [](bool closed) { return closed ? VideoStatusType::VideoOff : VideoStatusType::Video; };
    if (!notification) {
        big->setVideoStatusType(statusFor(m_voManager->remoteVideoCloseAll()));
        return;
    }
    auto found = notification->info.find("userID");
    auto id = found == notification->info.end() ? std::string() : found->second;
    // Another tile's refresh says nothing of the participant shown big.
    if (id.empty() || big->userId() != id)
        return;
    // The own user is judged by the local camera flag, and everyone else by the all-remote-off
    // flag.
    big->setVideoStatusType(statusFor(id == ownID() ? m_voManager->localVideoClose() : m_voManager->remoteVideoCloseAll()));
}

// Both page buttons only write to the log.
void YBViewController::clickLeftButton(Object&) { Log::write("small class: the strip's earlier page"); }
void YBViewController::clickRightButton(Object&) { Log::write("small class: the strip's later page"); }
