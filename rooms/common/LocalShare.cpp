/*
 * Judges whether the local user is sharing, delays the local share's start on the main run loop,
 * and restores the room's look when a share fails to begin or stop.
 */
#include "rooms/common/LocalShare.h"

#include "platform/foundation/Json.h"
#include "rooms/common/ShareStrip.h"
#include "services/account/QVAccount.h"
#include "services/roomstate/RoomOperationState.h"

bool localUserShares(
    const RoomOperationState& state, const std::optional<std::string>& sharer, const std::optional<std::string>& ownID)
{
    // The missing-text check keeps two absent ids from counting as a match.
    return state.classStatusType() == RoomOperationState::kShareRuns && !platform::isMissingOptionalText(sharer) && sharer == ownID;
}

bool localUserShares(const RoomOperationState& state)
{
    return localUserShares(state, QVAccount::getShareUserID(), QVAccount::getUserID());
}

void PendingShareStart::schedule(bool cameraTurnedOn, std::function<void()> start)
{
    // Cancelled first, so two quick requests leave only the later start pending.
    m_call.cancel();
    m_call = platform::RunLoop::main().performAfter(ShareStrip::captureDelay(cameraTurnedOn), std::move(start));
}

bool PendingShareStart::cancel()
{
    const bool waited = m_call.isPending();
    m_call.cancel();
    return waited;
}

void undoShareThatNeverBegan(const LocalShareLook& look, RoomOperationState& state)
{
    if (look.takeShareWindowsAway)
        look.takeShareWindowsAway();
    QVAccount::saveShareUserID(std::string());
    if (look.showSharing)
        look.showSharing(false);
    // The camera went on only for the share.
    if (state.saveLocalVideoStatus() && !state.localVideoClose() && look.switchCamera)
        look.switchCamera();
    // Cleared in every case, so a later share does not switch the camera off on this one's
    // account.
    state.setSaveLocalVideoStatus(false);
}

void keepShareThatDidNotStop(const LocalShareLook& look)
{
    if (look.showSharing)
        look.showSharing(true);
}
