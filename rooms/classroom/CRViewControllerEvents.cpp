// What the room does with the media service's events: the online list, the
// tiles' video and flags, the window title and the presence reports.
#include "rooms/classroom/CRViewController.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Window.h"
#include "rooms/classroom/CRPlaceholderView.h"
#include "rooms/classroom/CRShareListWindow.h"
#include "rooms/classroom/CRUserInfoView.h"
#include "rooms/classroom/CRUserVideoStream.h"
#include "rooms/classroom/CRView.h"
#include "rooms/classroom/OnlineUserOrder.h"
#include "rooms/common/NetworkQuality.h"
#include "rooms/common/RemoteVideosOff.h"
#include "services/account/QVAccount.h"
#include "services/account/QVSecretKeyManager.h"
#include "services/api/QVApiModel.h"
#include "services/realtime/AgoraManager.h"
#include "services/roomstate/CROperationManager.h"
#include "services/util/MediaUserID.h"

#include <algorithm>

using namespace platform;

namespace {


// Whether the stored id names the media participant whose canonical id is
// `userID`: exactly that text, never a look-alike ("02010" is not 2010).
bool names(const std::optional<std::string>& stored, const std::string& userID)
{
    return !isMissingOptionalText(stored) && *stored == userID;
}

} // namespace

void CRViewController::videoCallback()
{
    // Registers the network-quality handler before the media event handlers. Each handler holds
    // the controller weakly and forwards to the method of the same name, so an event arriving
    // after the controller is gone is dropped.
    setupMakeCheckNetworkQuality();
    auto weak = weakSelf();
    auto& agora = *m_agoraManager;
    agora.setBlockDidLocalJoinedOfUid([weak](std::uint64_t uid) {
        if (auto self = weak.lock())
            self->didLocalJoined(uid);
    });
    agora.setBlockFirstLocalVideoDecodedOfUid([weak](Size size) {
        if (auto self = weak.lock())
            self->firstLocalVideoFrame(size);
    });
    agora.setBlockFirstRemoteVideoDecodedOfUid([weak](std::uint64_t uid, Size size) {
        if (auto self = weak.lock())
            self->firstRemoteVideoDecoded(uid, size);
    });
    agora.setBlockDidJoinedOfUid([weak](std::uint64_t uid) {
        if (auto self = weak.lock())
            self->didJoinedOfUid(uid);
    });
    agora.setBlockDidRejoinChannel([weak](std::uint64_t uid, const std::string& channel) {
        if (auto self = weak.lock())
            self->didRejoinChannel(uid, channel);
    });
    agora.setBlockDidOfflineOfUid([weak](std::uint64_t uid) {
        if (auto self = weak.lock())
            self->didOfflineOfUid(uid);
    });
    agora.setBlockDidRemoteUserVideoMuted([weak](std::uint64_t uid, bool muted) {
        if (auto self = weak.lock())
            self->didRemoteUserVideoMuted(uid, muted);
    });
    // This event reports the user as text and puts the flag first, unlike the numeric IDs above.
    agora.setBlockDidRemoteMicrophoneEnabled([weak](bool muted, const std::string& uid) {
        if (auto self = weak.lock())
            self->didRemoteMicrophoneEnabled(muted, uid);
    });
}

void CRViewController::setupMakeCheckNetworkQuality()
{
    auto weak = weakSelf();
    m_agoraManager->setBlockNetworkQuality([weak](std::uint64_t uid, int tx, int rx) {
        if (auto self = weak.lock())
            self->networkQuality(uid, tx, rx);
    });
}

void CRViewController::onlineUserSorting(const std::string& userID, bool join)
{
    // The list is taken by reference and changed in place. A join is placed using the teacher,
    // assistant and local IDs; a leave is removed.
    auto& online = m_voManager->onlineUsers();
    if (join)
        OnlineUserOrder::insert(online, userID, m_skManager->teacher_id(), m_skManager->assistant_id(), m_userID);
    else
        OnlineUserOrder::remove(online, userID);
    // The window title shows the new count. With three users online, the format receives "3".
    if (auto host = window())
        host->setTitle(localizedFormat("ONLINE_COUNT", { std::to_string(online.size()) }));
}

void CRViewController::agoraUserStatusLog(const Text& meetingID, const Text& targetUID, const Text& uploadUID, std::int64_t action)
{
    // A direct pass-through of the presence report. The action is sent as a number.
    QVApiModel::agoraUserStatusLog(meetingID, targetUID, uploadUID, action);
}

int CRViewController::combinedNetworkQuality(int txQuality, int rxQuality)
{
    // Folds the send and receive qualities into the single value that the info views show.
    return NetworkQuality::combined(txQuality, rxQuality);
}

// === Events

void CRViewController::didLocalJoined(std::uint64_t uid)
{
    Log::write("classroom: joined the channel as " + mediaUserIDText(uid));
}

void CRViewController::didRejoinChannel(std::uint64_t uid, const std::string& channel)
{
    Log::write("classroom: rejoined " + channel + " as " + mediaUserIDText(uid));
}

void CRViewController::firstLocalVideoFrame(Size)
{
    // An absent local ID becomes empty text for the tile lookup.
    const auto own = m_userID.value_or("");
    auto tile = std::dynamic_pointer_cast<CRUserVideoStream>(tileViewFor(own));
    if (tile)
        tile->setIsMuteVideo(false);
    // Only a user with a tile enters the list: every layout places the
    // tiles of the listed users.
    if (tile && !OnlineUserOrder::contains(m_voManager->onlineUsers(), own)) {
        onlineUserSorting(own, true);
        if (m_videoView)
            m_videoView->updateUserStreamLayout();
    }
    // The enter report is sent on every first local frame, whether or not a tile was found.
    agoraUserStatusLog(QVAccount::getMeetingID(), m_userID, m_userID,
        static_cast<std::int64_t>(QVApiModel::PresenceAction::Enter));
}

void CRViewController::firstRemoteVideoDecoded(std::uint64_t uid, Size)
{
    if (auto tile = std::dynamic_pointer_cast<CRUserVideoStream>(tileViewFor(mediaUserIDText(uid))))
        tile->setIsMuteVideo(false);
}

void CRViewController::didJoinedOfUid(std::uint64_t uid)
{
    const auto userID = mediaUserIDText(uid);
    // The media ID is turned into text before the tile lookup, so the same text ID is used for the
    // tile, the list and the reports.
    auto tile = std::dynamic_pointer_cast<CRUserVideoStream>(tileViewFor(userID));
    if (!tile) {
        // Not a participant of this lesson: no tile, no place in the list.
        Log::write("classroom: user " + userID + " joined without a tile; not listed");
        return;
    }
    if (!OnlineUserOrder::contains(m_voManager->onlineUsers(), userID)) {
        // The teacher becomes the lecturer only when first listed, so a rejoin leaves any later
        // lecturer choice as it is.
        if (userID == m_skManager->teacher_id())
            m_voManager->setLecturerID(userID);
        onlineUserSorting(userID, true);
    }
    // His video is bound before the layout: a new binding comes with the
    // cropping fill, so the fit that the layout asks for the lecturer (and
    // the sharer) has to reach it afterwards, on his first join as on every
    // later one.
    m_agoraManager->setRemoteVideoCanvas(uid, tile->streamView());
    // Three cases follow. If the local user shares, the list window is sized by the online count.
    // If someone else shares, only the joining sharer updates the share view. With no share
    // running, the whole layout is redone.
    const bool shareRuns = m_voManager->classStatusType() == 2;
    if (shareRuns && localUserShares()) {
        if (m_listWindow)
            m_listWindow->layoutForUserVideoStreamArea(static_cast<std::int64_t>(m_voManager->onlineUsers().size()));
    } else if (shareRuns) {
        if (userID == QVAccount::getShareUserID() && m_videoView)
            m_videoView->updateShareViewHidden();
    } else if (m_videoView) {
        m_videoView->updateUserStreamLayout();
    }
    // All remote video off holds for whoever comes later too.
    if (RemoteVideosOff::covers(m_voManager->isMuteAllRemoteVideo(), userID, m_userID.value_or(std::string())))
        tile->setIsMuteVideo(true);
    // The enter report is sent only for users with a tile; an unknown user returned above.
    agoraUserStatusLog(QVAccount::getMeetingID(), userID, m_userID,
        static_cast<std::int64_t>(QVApiModel::PresenceAction::Enter));
}

void CRViewController::didOfflineOfUid(std::uint64_t uid)
{
    const auto userID = mediaUserIDText(uid);
    // The order matters. A departing sharer's share is stopped, and a departing teacher's mute-all
    // hold is lifted, before the lecturer changes. audioUnMuteAll skips its sender check for a
    // notification without a name, as built here.
    if (names(QVAccount::getShareUserID(), userID))
        remoteUserStopShareScreen(Notification {});
    if (names(m_skManager->teacher_id(), userID) && m_remoteMuteMsgStatus)
        audioUnMuteAll(Notification {});
    // Whoever was shown big and has gone leaves the big area to the local
    // user, the teacher or not, so the area never shows a user who left.
    if (names(m_skManager->teacher_id(), userID) || m_voManager->lecturerID() == userID)
        m_voManager->setLecturerID(m_userID);
    // Removal runs whether or not the user was listed.
    onlineUserSorting(userID, false);
    if (auto tile = std::dynamic_pointer_cast<CRUserVideoStream>(tileViewFor(userID))) {
        // The tile is reset and hidden, not removed.
        tile->resetStatusForUser();
        tile->setHidden(true);
    }
    // Unlike a join, a share run by someone else gets no layout update here.
    const bool shareRuns = m_voManager->classStatusType() == 2;
    if (shareRuns && localUserShares()) {
        if (m_listWindow)
            m_listWindow->layoutForUserVideoStreamArea(static_cast<std::int64_t>(m_voManager->onlineUsers().size()));
    } else if (!shareRuns && m_videoView) {
        m_videoView->updateUserStreamLayout();
    }
    agoraUserStatusLog(QVAccount::getMeetingID(), userID, m_userID,
        static_cast<std::int64_t>(QVApiModel::PresenceAction::Exit));
}

void CRViewController::didRemoteUserVideoMuted(std::uint64_t uid, bool muted)
{
    const auto userID = mediaUserIDText(uid);
    // Users outside the online list are ignored.
    if (!OnlineUserOrder::contains(m_voManager->onlineUsers(), userID))
        return;
    if (auto tile = std::dynamic_pointer_cast<CRUserVideoStream>(tileViewFor(userID)))
        tile->setIsRemoteMuteVideo(muted);
}

void CRViewController::didRemoteMicrophoneEnabled(bool muted, const std::string& uid)
{
    // The user arrives as text and is looked up directly. The lecturer's placeholder copies the
    // flag when this tile is the lecturer.
    auto tile = std::dynamic_pointer_cast<CRUserVideoStream>(tileViewFor(uid));
    if (!tile)
        return;
    tile->setIsMuteAudio(muted);
    if (tile->userID() == m_voManager->lecturerID() && m_videoView)
        m_videoView->placeHolderView()->setIsMuteAudio(muted);
}

void CRViewController::networkQuality(std::uint64_t uid, int txQuality, int rxQuality)
{
    const int quality = combinedNetworkQuality(txQuality, rxQuality);
    auto placeholder = m_videoView ? m_videoView->placeHolderView() : nullptr;
    // A report with uid 0 is handled as the local user's own. Any other uid updates that user's
    // tile and, if it is the lecturer, the big placeholder.
    if (uid != 0) {
        auto tile = std::dynamic_pointer_cast<CRUserVideoStream>(tileViewFor(mediaUserIDText(uid)));
        if (!tile)
            return;
        if (tile->isLecturer() && placeholder)
            placeholder->infoView()->setNetworkQuality(quality);
        tile->infoView()->setNetworkQuality(quality);
        return;
    }
    auto own = std::dynamic_pointer_cast<CRUserVideoStream>(tileViewFor(m_userID.value_or("")));
    if (!own)
        return;
    own->infoView()->setNetworkQuality(quality);
    // While the class status type is 2, the list window's placeholder shows the local user's
    // quality as well.
    if (m_voManager->classStatusType() == 2 && m_listWindow)
        m_listWindow->placeholderView()->infoView()->setNetworkQuality(quality);
    if (own->isLecturer() && placeholder)
        placeholder->infoView()->setNetworkQuality(quality);
}
