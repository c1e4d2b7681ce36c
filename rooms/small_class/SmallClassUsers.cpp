#include "rooms/small_class/SmallClassUsers.h"

#include "services/account/QVAccount.h"

bool isLocalUserID(const std::optional<std::string>& userId)
{
    auto own = QVAccount::getUserID();
    return userId && own && *userId == *own;
}
