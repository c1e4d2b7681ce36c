#pragma once

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace platform {

// Which instant-messaging groups each user belongs to, per application key:
// the membership that the instant-messaging service keeps for its groups.
// The messaging page joins a user's groups when the user logs in; tests and
// the lesson set-up fill it. Main thread only.
class WebIMGroupDirectory {
public:
    static WebIMGroupDirectory& shared();

    void addMember(const std::string& appKey, const std::string& groupId, const std::string& userId);
    void removeMember(const std::string& appKey, const std::string& groupId, const std::string& userId);
    // The user's groups in this application, in group id order.
    std::vector<std::string> groupsOf(const std::string& appKey, const std::string& userId) const;

private:
    // (application key, user id) to group ids.
    std::map<std::pair<std::string, std::string>, std::set<std::string>> m_groups;
};

} // namespace platform
