// The teacher's mute-all and unmute-all, a participant's microphone pressed
// on his tile, the mute-all and unmute-all the room receives, and what a
// participant coming online is told.
#include "rooms/classroom/CRViewController.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "rooms/classroom/CRView.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/common/RoomCommandRights.h"
#include "services/account/QVAccount.h"
#include "services/account/QVSecretKeyManager.h"
#include "services/realtime/AgoraManager.h"
#include "services/realtime/AgoraRtmManager.h"
#include "services/realtime/RoomMessageActions.h"
#include "shell/widgets/ZRBaseButton.h"

#include <cctype>

using namespace platform;

namespace {

// A flag as text, read the way the tiles write it: a leading "Y", "y", "T",
// "t" or a non-zero digit is true.
bool readsAsTrue(const std::string& text)
{
    // Whitespace, signs and zeros are skipped, and the first other character decides. "  007" and
    // "-5" read true, "No" reads false, and "00" and empty text read false.
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '0')
            continue;
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    return false;
}

} // namespace

RtmMsgData CRViewController::roomMessage(const std::string& action, const Text& activeGroup) const
{
    RtmMsgData message;
    message.action = action;
    // The sender is the signed-in account's user ID, and the message goes to the given group or
    // user.
    message.msgSender = QVAccount::getUserID();
    message.activeGroup = activeGroup;
    return message;
}

void CRViewController::sendRoomMessage(const std::string& action, const Text& activeGroup)
{
    m_rtmManager->sendTextMessage(roomMessage(action, activeGroup));
}

// === The teacher's buttons

void CRViewController::allMuteEvent(ZRBaseButton& button)
{
    closePopView();
    // The button ignores clicks during the media call, so a second press cannot send a second
    // mute-all.
    if (button.ignoresClick())
        return;
    button.setIgnoresClick(true);
    if (button.customStatus()) {
        // A mute-all is in force already.
        button.setIgnoresClick(false);
        return;
    }
    // The teacher stops hearing everybody as well.
    const auto result = m_agoraManager->muteRemoteAllAudioStreamForUser(true);
    // The click guard is released before the result is checked, so a refused call leaves the
    // button usable.
    button.setIgnoresClick(false);
    if (result != 0) {
        Log::write("classroom: mute-all refused by the media service");
        return;
    }
    // The status was false here, so this sets it to true.
    button.setCustomStatus(!button.customStatus());
    if (auto shown = bar())
        shown->updateAllMuteStatus(button.customStatus());
    // The local user is recorded as the mute-all sender both in the account store and in
    // m_muteAllSender. The latter is what the rights check reads when a mute-all arrives.
    QVAccount::saveMuteAllUserID(m_userID);
    m_muteAllSender = m_userID;
    sendRoomMessage(RoomMessageActions::AudioMuteAll, m_skManager->im_group_id());
}

void CRViewController::allUnmuteBtn(ZRBaseButton& button)
{
    closePopView();
    if (button.ignoresClick())
        return;
    button.setIgnoresClick(true);
    // Unlike mute-all, there is no already-in-force check: every press asks the media service and,
    // on success, sends unmute-all.
    const auto result = m_agoraManager->muteRemoteAllAudioStreamForUser(false);
    button.setIgnoresClick(false);
    if (result != 0) {
        Log::write("classroom: unmute-all refused by the media service");
        return;
    }
    if (auto shown = bar())
        shown->updateAllMuteStatus(false);
    QVAccount::saveMuteAllUserID(m_userID);
    m_muteAllSender = m_userID;
    sendRoomMessage(RoomMessageActions::AudioUnmuteAll, m_skManager->im_group_id());
}

void CRViewController::clickSingleRemoteMute(const Notification& notification)
{
    auto id = notification.info.find("userID");
    // A missing or empty userID does nothing.
    if (id == notification.info.end() || id->second.empty())
        return;
    auto status = notification.info.find("status");
    const bool shownMuted = status != notification.info.end() && readsAsTrue(status->second);
    QVAccount::saveMuteAllUserID(m_userID);
    m_muteAllSender = m_userID;
    // The message is addressed to that participant's ID instead of the IM group, and goes the
    // opposite way of the tile's shown state. For example, status "Yes" reads muted, so
    // AudioUnmuteAll is sent.
    sendRoomMessage(shownMuted ? RoomMessageActions::AudioUnmuteAll : RoomMessageActions::AudioMuteAll, id->second);
}

// === Received

bool CRViewController::acceptMuteAllFromStoredSender()
{
    // Checks m_muteAllSender against the room's rights for the classroom.
    return RoomCommandRights::acceptStoredMuteAllSender(*m_skManager, m_muteAllSender, "classroom");
}

void CRViewController::audioMuteAll(const Notification&)
{
    Log::write("classroom: mute-all received");
    auto shown = bar();
    // Without a bar, or with the sender refused, nothing changes, not even the hold flag.
    if (!shown || !acceptMuteAllFromStoredSender())
        return;
    auto microphone = shown->buttonMute();
    // When a hold is already in force, the microphone is left alone and only the buttons are
    // disabled again.
    if (!m_remoteMuteMsgStatus) {
        const bool wasOn = microphone->customStatus();
        // The status is forced to true before the switch runs. A status still true after the call
        // is treated as refused, and the earlier value is restored.
        microphone->setCustomStatus(true);
        muteEvent(*microphone);
        // Refused: the button tells the truth about the microphone again.
        if (microphone->customStatus())
            microphone->setCustomStatus(wasOn);
        if (microphone->customStatus()) {
            Log::write("classroom: the microphone could not be muted; not held");
            return;
        }
    }
    // The hold is set, and the mute button and microphone selector are disabled, so the local user
    // cannot unmute.
    m_remoteMuteMsgStatus = true;
    updateLocalMuteBtnAndMicBtnStatus(false);
}

void CRViewController::audioUnMuteAll(const Notification& notification)
{
    Log::write("classroom: unmute-all received");
    auto shown = bar();
    // The teacher's leaving frees the microphone without a message.
    if (!shown || (!notification.name.empty() && !acceptMuteAllFromStoredSender()))
        return;
    // The hold is cleared before the switch runs, so the switch no longer sees a mute-all in
    // force.
    m_remoteMuteMsgStatus = false;
    auto microphone = shown->buttonMute();
    const bool wasOn = microphone->customStatus();
    microphone->setCustomStatus(false);
    muteEvent(*microphone);
    // A status still false after the call is treated as refused, and the earlier value is
    // restored.
    if (!microphone->customStatus())
        microphone->setCustomStatus(wasOn);
    // The mute button and microphone selector are enabled again whatever the switch did.
    updateLocalMuteBtnAndMicBtnStatus(true);
}

void CRViewController::userOnlineHX(const Notification& notification)
{
    auto id = notification.info.find("userID");
    Text newcomer;
    // A missing or missing-text userID leaves the newcomer empty. Empty text is still passed to
    // the reply queue.
    if (id != notification.info.end() && !isMissingOptionalText(Text { id->second }))
        newcomer = id->second;
    m_newcomerReplies.arrived(newcomer.value_or(std::string()));
}

void CRViewController::answerNewcomer(const Text& newcomer)
{
    // A sharer announces the running share again to the whole group, so the newcomer learns of it.
    if (localUserShares())
        sendRoomMessage(RoomMessageActions::StartShareScreen, m_skManager->im_group_id());
    auto shown = bar();
    if (!shown)
        return;
    // Whether to send, and to whom, is decided from the local ID, the newcomer and the mute-all
    // button's status. Only a returned addressee receives AudioMuteAll.
    if (auto to = NewcomerReplies::runningMuteAllAddressee(m_userID, newcomer.value_or(std::string()), shown->allMuteBtn()->customStatus()))
        sendRoomMessage(RoomMessageActions::AudioMuteAll, *to);
}
