/*
 * Hands out one process-wide instance, made by ProcessWide under its name and starting in normal
 * class status, and resets it between lessons.
 */
#include "services/roomstate/CROperationManager.h"

#include "platform/foundation/ProcessWide.h"

namespace {

constexpr std::int64_t kNormalClassStatus = 1;

} // namespace

std::shared_ptr<CROperationManager> CROperationManager::shareManager()
{
    return ProcessWide<CROperationManager>::instance("CROperationManager");
}

CROperationManager::CROperationManager()
    : RoomOperationState(kNormalClassStatus)
{
}

// The values match the field defaults; lecturerID and the camera, share and window fields keep
// theirs.
void CROperationManager::cleanObject()
{
    onlineUsers().clear();
    m_isMuteAllRemoteVideo = false;
    setClassStatusType(kNormalClassStatus);
    userStreamDic().clear();
    setMaxDisplayCount(0);
    setMaxDisplayWidth(1080);
    setTotalPageNumber(0);
    setCurrentPageNumber(1);
    setYbType(1);
}
