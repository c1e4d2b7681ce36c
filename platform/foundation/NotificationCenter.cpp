/*
 * Keeps a flat list of registrations, each with a token, an observer key, a name, an optional
 * sender filter and a handler, and calls the matching ones synchronously, in the order they were
 * added, when a notification is posted. Removal erases entries by observer, by observer and name,
 * or by token. Delivery copies the matching handlers first and checks each token again just before
 * its call.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(
    const void* observer, const std::string& name, Handler handler, const void* sender)
{
    // Tokens start at 1 and only grow, so a removed registration's token is not handed out again
    // and removeObserver(Token) cannot hit a newer entry.
    Token token = m_nextToken++;
    m_entries.push_back({ token, observer, name, sender, std::move(handler) });
    return token;
}

void NotificationCenter::removeObserver(const void* observer)
{
    std::erase_if(m_entries, [observer](const Entry& e) { return e.observer == observer; });
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name)
{
    std::erase_if(m_entries, [&](const Entry& e) { return e.observer == observer && e.name == name; });
}

void NotificationCenter::removeObserver(Token token)
{
    std::erase_if(m_entries, [token](const Entry& e) { return e.token == token; });
}

bool NotificationCenter::isRegistered(Token token) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [token](const Entry& e) { return e.token == token; });
}

void NotificationCenter::post(const std::string& name, const void* sender)
{
    post(Notification { name, sender, {}, false });
}

void NotificationCenter::post(const std::string& name, const void* sender, NotificationInfo info)
{
    // hasInfo is true here even for an empty map, which tells a handler this post apart from the
    // two-argument one.
    post(Notification { name, sender, std::move(info), true });
}

void NotificationCenter::post(const Notification& notification)
{
    // Snapshot first: handlers may add or remove observers while we deliver.
    std::vector<std::pair<Token, Handler>> targets;
    for (const auto& entry : m_entries) {
        // An entry without a sender hears this name from every sender; one with a sender hears it
        // only from that exact pointer.
        if (entry.name == notification.name && (!entry.sender || entry.sender == notification.sender))
            targets.emplace_back(entry.token, entry.handler);
    }
    for (auto& [token, handler] : targets) {
        // An entry added by a handler during this delivery is not in `targets`, so it first hears
        // the next post.
        if (isRegistered(token))
            handler(notification);
    }
}

} // namespace platform
