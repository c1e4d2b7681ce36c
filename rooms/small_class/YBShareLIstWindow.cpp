/*
 * Lays the room's tiles down the sharer's column, one row per user on the given page, either as
 * video tiles or as name rows. modifyUserView places each page tile at its row and sets what each
 * remote tile receives. In the video-tiles mode it then hides the other online users' tiles. The
 * two mode buttons switch the mode, lay the area out again for the online count, and post the
 * room-wide remote video mute or unmute.
 */
#include "rooms/small_class/YBShareLIstWindow.h"

#include "platform/foundation/NotificationCenter.h"
#include "rooms/common/PlainToggleButton.h"
#include "rooms/small_class/SmallClassUsers.h"
#include "rooms/small_class/YBUserVideoStream.h"
#include "services/realtime/AgoraManager.h"
#include "services/realtime/RoomNotificationNames.h"
#include "services/roomstate/ZRVideoOperationManager.h"
#include "services/util/MediaUserID.h"
#include "shell/widgets/ZRBaseView.h"

#include <algorithm>

using namespace platform;

namespace {
constexpr double kRowWidth = 200;

}

std::shared_ptr<YBShareLIstWindow> YBShareLIstWindow::initWithContentRect(
    Rect contentRect, unsigned styleMask, BackingStore backing, bool defer)
{
    return create<YBShareLIstWindow>(contentRect, styleMask, backing, defer);
}

YBShareLIstWindow::YBShareLIstWindow(Rect contentRect, unsigned styleMask, BackingStore backing, bool defer)
    : ShareListColumn(contentRect, styleMask, backing, defer)
{
}

RoomOperationState& YBShareLIstWindow::roomState() const { return *ZRVideoOperationManager::shareManager(); }

void YBShareLIstWindow::modifyUserView(const UserList& page)
{
    auto agora = AgoraManager::shareInstance();
    const bool list = isListStatus();
    const double rowHeight = list ? kNameRowHeight : kTileRowHeight;
    const auto& area = videoCanvasView();
    for (std::size_t row = 0; row < page.size(); ++row) {
        const auto& userId = page[row];
        auto tile = tileOf(userId);
        if (!tile)
            continue;
        if (tile->superview() != area)
            area->addSubview(tile);
        tile->remakeConstraints([&](ConstraintMaker& make) {
            // Rows stack from the top of the area; for example, row 2 starts 2 × (rowHeight +
            // kRowGap) points down.
            make.top().equalTo(area).offset(static_cast<double>(row) * (rowHeight + kRowGap));
            make.left().equalTo(area);
            make.size().equalTo(Size { kRowWidth, rowHeight });
        });
        // Only remote tiles get their canvas and video status set here; the local tile is only
        // shown and laid out.
        if (!isLocalUserID(userId)) {
            agora->updateVideoCanvas(userId, true, false);
            if (list) {
                tile->setVideoStatusType(VideoStatusType::VideoOff);
            } else {
                // In the video-tiles mode the remote stream is unmuted, so the tile receives video
                // again.
                agora->muteRemoteVideoStreamForUser(mediaUserIDFromText(userId), false);
                tile->setVideoStatusType(VideoStatusType::Video);
            }
        }
        tile->setHidden(false);
        tile->updateListStatusLayout(list);
    }
    // In the name-list mode, tiles that are off the page are left as they are.
    if (list)
        return;

    for (const auto& userId : roomState().onlineUsers()) {
        if (std::find(page.begin(), page.end(), userId) != page.end())
            continue;
        auto tile = tileOf(userId);
        if (!tile)
            continue;
        tile->updateListStatusLayout(false);
        tile->setHidden(true);
        // Off-page remote tiles are marked not displayed and their video off, while the local tile
        // is only hidden.
        if (!isLocalUserID(userId)) {
            tile->setDisplayStatus(false);
            tile->setVideoStatusType(VideoStatusType::VideoOff);
        }
    }
}

void YBShareLIstWindow::clickLeftButton(PlainToggleButton& button)
{
    // A click the button ignores changes neither the mode nor the remote mute state.
    if (button.ignoresClick())
        return;
    showMode(false);
    layoutForUserVideoStreamArea(static_cast<std::int64_t>(roomState().onlineUsers().size()));
    NotificationCenter::defaultCenter().post(RoomNotificationNames::RemoteVideoNoMute);
}

void YBShareLIstWindow::clickRightButton(PlainToggleButton& button)
{
    if (button.ignoresClick())
        return;
    showMode(true);
    layoutForUserVideoStreamArea(static_cast<std::int64_t>(roomState().onlineUsers().size()));
    NotificationCenter::defaultCenter().post(RoomNotificationNames::RemoteVideoMute);
}
