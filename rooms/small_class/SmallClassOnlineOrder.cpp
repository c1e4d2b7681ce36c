/*
 * Works out where a user coming online is inserted, using the stored teacher, assistant and local
 * ids.
 */
#include "rooms/small_class/SmallClassOnlineOrder.h"

#include <cstddef>

void SmallClassOnlineOrder::insert(std::vector<std::string>& online, const std::string& userID) const
{
    auto is = [](const std::optional<std::string>& role, const std::string& id) {
        // An unset or empty role id matches nobody, so an empty userID is never taken as teacher
        // or assistant.
        return role && !role->empty() && *role == id;
    };
    auto at = [&](std::size_t position) { online.insert(online.begin() + static_cast<std::ptrdiff_t>(position), userID); };
    const auto count = online.size();
    const bool firstLeads = count > 0 && (is(teacher, online[0]) || is(assistant, online[0]));
    if (is(teacher, userID)) {
        at(0);
    } else if (is(assistant, userID)) {
        at(count > 0 && is(teacher, online[0]) ? 1 : 0);
    } else if (userID == local) {
        if (count == 0)
            online.push_back(userID);
        else if (count == 1)
            firstLeads ? online.push_back(userID) : at(0);
        else if (is(assistant, online[1]))
            at(2);
        else
            at(firstLeads ? 1 : 0);
    } else {
        online.push_back(userID);
    }
}
