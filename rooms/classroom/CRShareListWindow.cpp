/*
 * Lays out a column of participant tiles taken from the room's map of tiles by user id.
 * modifyUserView stacks the listed users' tiles in rows, switching them between name rows and
 * video tiles. It covers the signed-in user's own tile with a placeholder and hides the tiles of
 * online users who are not listed. The two toggle buttons switch the mode, post the matching
 * remote-video notification, then lay the column out again for the online count.
 */
#include "rooms/classroom/CRShareListWindow.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "rooms/classroom/CRPlaceholderView.h"
#include "rooms/classroom/CRUserInfoView.h"
#include "rooms/classroom/CRUserVideoStream.h"
#include "rooms/common/PlainToggleButton.h"
#include "services/account/QVAccount.h"
#include "services/realtime/AgoraManager.h"
#include "services/realtime/RoomNotificationNames.h"
#include "services/roomstate/CROperationManager.h"
#include "shell/widgets/KWLabel.h"
#include "shell/widgets/ZRBaseView.h"

#include <algorithm>

using namespace platform;

namespace {

constexpr double kTileWidth = 200;

std::shared_ptr<CRUserVideoStream> tileOf(const std::string& userID)
{
    const auto& tiles = CROperationManager::shareManager()->userStreamDic();
    auto found = tiles.find(userID);
    // A user without an entry, or whose entry is not a CRUserVideoStream, yields null, and callers
    // skip them.
    return found == tiles.end() ? nullptr : std::dynamic_pointer_cast<CRUserVideoStream>(found->second);
}

} // namespace

CRShareListWindow::CRShareListWindow(Rect contentRect, unsigned styleMask, BackingStore backing, bool defer)
    : ShareListColumn(contentRect, styleMask, backing, defer)
{
}

std::shared_ptr<CRShareListWindow> CRShareListWindow::initWithContentRect(
    Rect contentRect, unsigned styleMask, BackingStore backing, bool defer)
{
    return create<CRShareListWindow>(contentRect, styleMask, backing, defer);
}

RoomOperationState& CRShareListWindow::roomState() const { return *CROperationManager::shareManager(); }

std::int64_t CRShareListWindow::onlineCount() const
{
    return static_cast<std::int64_t>(roomState().onlineUsers().size());
}

PageTurns CRShareListWindow::pageTurnsAt(std::int64_t currentPage, std::int64_t totalPages) const
{
    // Example: page 1 of 3 gives {false, true}, page 2 of 3 {true, true}, page 3 of 3 {true,
    // false}; page 1 of 1 still gives {false, true}.
    if (currentPage <= 1)
        return { false, true };
    return { true, currentPage < totalPages };
}

std::shared_ptr<CRPlaceholderView> CRShareListWindow::placeholderView()
{
    if (!m_placeholderView)
        m_placeholderView = create<CRPlaceholderView>();
    return m_placeholderView;
}

void CRShareListWindow::modifyUserView(const UserList& userIDs)
{
    const auto& area = videoCanvasView();
    const auto ownID = QVAccount::getUserID();
    const bool list = isListStatus();
    // List mode shows name rows and hides the video; otherwise each row is a video tile, and the
    // row height follows the mode.
    const double rowHeight = list ? kNameRowHeight : kTileRowHeight;
    auto agora = AgoraManager::shareInstance();
    for (std::size_t i = 0; i < userIDs.size(); ++i) {
        const auto& userID = userIDs[i];
        auto tile = tileOf(userID);
        if (!tile)
            continue;
        // Adding only tiles that sit elsewhere keeps a tile already in the area from being
        // re-added.
        if (tile->superview() != area)
            area->addSubview(tile);
        tile->streamView()->setHidden(list);
        tile->videoStatusImageView()->setHidden(list);
        if (!list)
            tile->setIsMuteVideo(false);
        tile->remakeConstraints([&](ConstraintMaker& make) {
            // Rows stack from the top by list position: the third user (i = 2) sits 2 * (rowHeight
            // + kRowGap) below the area's top.
            make.top().equalTo(area).offset((rowHeight + kRowGap) * static_cast<double>(i));
            make.left().equalTo(area);
            make.width().equalTo(kTileWidth);
            make.height().equalTo(rowHeight);
        });
        // Only remote users get updateVideoCanvas, and only in tile mode.
        if (!list && userID != ownID)
            agora->updateVideoCanvas(userID, true, false);
        // The own tile is covered by the one shared placeholder, which copies the tile's name and
        // user id and fills the tile's edges; it is moved only when it sits elsewhere.
        if (userID == ownID) {
            auto placeholder = placeholderView();
            if (placeholder->superview() != tile)
                tile->addSubview(placeholder);
            placeholder->infoView()->updateShareList(list);
            placeholder->lecturerImageView()->setHidden(list);
            placeholder->infoView()->updateNameLabel(tile->infoView()->nameLabel()->text());
            placeholder->infoView()->setCurrentUserID(tile->userID());
            placeholder->remakeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(tile); });
        }
        tile->setHidden(false);
        tile->setIsVisible(true);
        tile->updateShareList(list);
        tile->infoView()->updateTipsImage();
    }

    const auto& online = roomState().onlineUsers();
    // Equal counts are taken to mean that every online user is listed, and the hiding pass is
    // skipped.
    if (online.size() == userIDs.size())
        return;
    for (const auto& userID : online) {
        if (std::find(userIDs.begin(), userIDs.end(), userID) != userIDs.end())
            continue;
        auto tile = tileOf(userID);
        if (!tile)
            continue;
        tile->updateShareList(list);
        tile->setHidden(true);
        tile->infoView()->updateTipsImage();
        // Only other users' tiles are marked not visible; the own tile keeps its visible flag
        // while hidden.
        if (userID != ownID)
            tile->setIsVisible(false);
    }
}

// The room hears of the mode before the column changes.
void CRShareListWindow::clickLeftButton(PlainToggleButton& button)
{
    // A button that ignores the click leaves the mode, the notification and the layout untouched.
    if (button.ignoresClick())
        return;
    showMode(false);
    NotificationCenter::defaultCenter().post(RoomNotificationNames::RemoteVideoNoMute, nullptr);
    // The column is laid out again for every online user, not only the listed ones.
    layoutForUserVideoStreamArea(onlineCount());
}

void CRShareListWindow::clickRightButton(PlainToggleButton& button)
{
    if (button.ignoresClick())
        return;
    // The right button is the mirror of the left: it passes true to showMode and posts
    // RemoteVideoMute instead.
    showMode(true);
    NotificationCenter::defaultCenter().post(RoomNotificationNames::RemoteVideoMute, nullptr);
    layoutForUserVideoStreamArea(onlineCount());
}
