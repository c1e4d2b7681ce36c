/*
 * Looks up a user's tile in the shared room state and compares an id with the account's stored
 * user id.
 */
#include "rooms/small_class/SmallClassUsers.h"

#include "rooms/small_class/YBUserVideoStream.h"
#include "services/account/QVAccount.h"
#include "services/roomstate/ZRVideoOperationManager.h"

bool isLocalUserID(const std::optional<std::string>& userId)
{
    auto own = QVAccount::getUserID();
    return userId && own && *userId == *own;
}

std::shared_ptr<YBUserVideoStream> tileOf(const std::string& userId)
{
    const auto& tiles = ZRVideoOperationManager::shareManager()->userStreamDic();
    auto found = tiles.find(userId);
    // A missing entry and an entry of another tile type both give null.
    return found == tiles.end() ? nullptr : std::dynamic_pointer_cast<YBUserVideoStream>(found->second);
}
