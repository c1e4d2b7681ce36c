#include "rooms/common/LocalShare.h"

#include "platform/foundation/Json.h"
#include "services/account/QVAccount.h"
#include "services/roomstate/RoomOperationState.h"

namespace {
constexpr std::int64_t kShareRuns = 2;
}

bool localUserShares(const RoomOperationState& state)
{
    if (state.classStatusType() != kShareRuns)
        return false;
    auto sharer = QVAccount::getShareUserID();
    return !platform::isMissingOptionalText(sharer) && sharer == QVAccount::getUserID();
}
