/*
 * Maps an (application key, user id) pair to a sorted set of group ids, in one process-wide
 * instance. Adding the same group twice keeps one copy. Removing a user's last group drops the
 * pair's entry, so groupsOf returns empty both for unknown pairs and for users who have left every
 * group.
 */
#include "platform/web/WebIMGroupDirectory.h"

#include "platform/foundation/ProcessWide.h"

namespace platform {

WebIMGroupDirectory& WebIMGroupDirectory::shared()
{
    return processWideSlot("platform.web.groups", [] { return WebIMGroupDirectory {}; });
}

void WebIMGroupDirectory::addMember(const std::string& appKey, const std::string& groupId, const std::string& userId)
{
    m_groups[{ appKey, userId }].insert(groupId);
}

void WebIMGroupDirectory::removeMember(const std::string& appKey, const std::string& groupId, const std::string& userId)
{
    auto found = m_groups.find({ appKey, userId });
    if (found == m_groups.end())
        return;
    found->second.erase(groupId);
    // Erasing emptied entries keeps the map from holding pairs with no groups.
    if (found->second.empty())
        m_groups.erase(found);
}

std::vector<std::string> WebIMGroupDirectory::groupsOf(const std::string& appKey, const std::string& userId) const
{
    auto found = m_groups.find({ appKey, userId });
    if (found == m_groups.end())
        return {};
    // Copying out of the set yields the group ids in ascending string order.
    return { found->second.begin(), found->second.end() };
}

} // namespace platform
