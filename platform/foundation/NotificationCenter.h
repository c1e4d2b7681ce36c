#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform {

// The dictionary a notification carries, e.g. {"userID": "42", "status": "1"}.
using NotificationInfo = std::map<std::string, std::string>;

struct Notification {
    std::string name;
    const void* sender { nullptr };
    NotificationInfo info;
    // Whether the poster attached a dictionary at all; an empty one still counts.
    bool hasInfo { false };
};

// Observers by name (and, optionally, by sender), called synchronously on
// the posting thread in the order they registered. An observer removed while
// a notification is being delivered is not called any more.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    using Token = std::uint64_t;

    static NotificationCenter& defaultCenter();

    // `observer` identifies the registration for removal; it is never called
    // or dereferenced. A null `sender` matches every sender.
    Token addObserver(const void* observer, const std::string& name, Handler handler, const void* sender = nullptr);
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, const std::string& name);
    void removeObserver(Token token);

    void post(const std::string& name, const void* sender = nullptr);
    void post(const std::string& name, const void* sender, NotificationInfo info);
    void post(const Notification& notification);

    std::size_t observerCount() const { return m_entries.size(); }
    void resetForTesting() { m_entries.clear(); }

private:
    struct Entry {
        Token token;
        const void* observer;
        std::string name;
        const void* sender;
        Handler handler;
    };
    bool isRegistered(Token token) const;

    std::vector<Entry> m_entries;
    Token m_nextToken { 1 };
};

} // namespace platform
