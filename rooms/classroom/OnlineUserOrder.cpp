/*
 * Keeps the online id list in staff order. insertionIndex picks the place of a joining id from the
 * teacher, assistant and local ids, and insert puts the id there. remove drops every copy of an
 * id, and contains scans the list linearly.
 */
#include "rooms/classroom/OnlineUserOrder.h"

#include <algorithm>

std::size_t OnlineUserOrder::insertionIndex(const Ids& online, const std::string& userID,
    const std::optional<std::string>& teacherID, const std::optional<std::string>& assistantID,
    const std::optional<std::string>& localID)
{
    // An unset teacher or assistant id matches nobody, so with both unset only the local id is
    // placed specially.
    auto isTeacher = [&](const std::string& id) { return teacherID && id == *teacherID; };
    auto isAssistant = [&](const std::string& id) { return assistantID && id == *assistantID; };
    auto isStaff = [&](const std::string& id) { return isTeacher(id) || isAssistant(id); };
    const auto n = online.size();
    if (isTeacher(userID))
        return 0;
    if (isAssistant(userID))
        return n > 0 && isTeacher(online[0]) ? 1 : 0;
    if (!localID || userID != *localID)
        return n;
    // The local user goes behind the staff already there.
    switch (n) {
    case 0:
        return 0;
    case 1:
        return isStaff(online[0]) ? 1 : 0;
    default:
        // Worked examples for the local user: [T, A, X] gives 2, [A, X] gives 1, [T, X] gives 1
        // and [X, Y] gives 0.
        if (isAssistant(online[1]))
            return 2;
        return isStaff(online[0]) ? 1 : 0;
    }
}

void OnlineUserOrder::insert(Ids& online, const std::string& userID, const std::optional<std::string>& teacherID,
    const std::optional<std::string>& assistantID, const std::optional<std::string>& localID)
{
    auto index = insertionIndex(online, userID, teacherID, assistantID, localID);
    // The index is never above the size, so the insert position stays within begin to end.
    online.insert(online.begin() + static_cast<std::ptrdiff_t>(index), userID);
}

void OnlineUserOrder::remove(Ids& online, const std::string& userID) { std::erase(online, userID); }

bool OnlineUserOrder::contains(const Ids& online, const std::string& userID)
{
    return std::find(online.begin(), online.end(), userID) != online.end();
}
