/*
 * Hands out one process-wide instance, made by ProcessWide under its name, and resets the rooms'
 * per-lesson state.
 */
#include "services/roomstate/ZRVideoOperationManager.h"

#include "platform/foundation/ProcessWide.h"

std::shared_ptr<ZRVideoOperationManager> ZRVideoOperationManager::shareManager()
{
    return ProcessWide<ZRVideoOperationManager>::instance("ZRVideoOperationManager");
}

// The status starts at 0 ("no room yet"); the rooms' reset makes it 1.
ZRVideoOperationManager::ZRVideoOperationManager()
    : RoomOperationState(0)
{
}

// leftValue and justJoinClassRoom are not touched here, so they carry over to the next room.
void ZRVideoOperationManager::cleanObject()
{
    onlineUsers().clear();
    setLocalVideoClose(false);
    m_remoteVideoCloseAll = false;
    setClassStatusType(1);
    m_windowDisplayLayout = 1;
    m_channleUserCountChange = false;
    setCurrentEnterFullScreen(false);
}
