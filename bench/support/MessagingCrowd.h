#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// Many members of one lesson's messaging channel at the cost of a plain
// broker connection each, as students whose video is paged off are to the
// others: each logs in with his own credentials and a will, says he is
// online and a member of the channel (retained, as the client does),
// subscribes to what the client subscribes to, and reads everything that
// arrives, on a few threads for the whole crowd. It notes when a message from
// one sender holding a given text first reaches each member. The members
// arrive together or one by one over a while, and the crowd can be watched
// while they still do.
class MessagingCrowd {
public:
    struct Member {
        std::string userId;
        std::string token;
    };
    struct Lesson {
        std::string host;
        int port { 0 };
        std::string appId;
        std::string channelId;
    };
    using Clock = std::chrono::steady_clock;

    MessagingCrowd(Lesson lesson, std::vector<Member> members);
    ~MessagingCrowd();
    MessagingCrowd(const MessagingCrowd&) = delete;
    MessagingCrowd& operator=(const MessagingCrowd&) = delete;

    struct Arrival {
        // When the broker had acknowledged every member's membership.
        Clock::time_point acknowledged {};
        // When every member had heard every member's presence and membership:
        // until then the broker is still passing the arrivals on.
        Clock::time_point settled {};
    };
    // Connects every member and waits (at most `timeoutSeconds`) until all
    // arrived and heard of each other; nothing (with `error`) when not.
    std::optional<Arrival> arrive(double timeoutSeconds, std::string& error);
    // Starts the members' arrival without waiting for it: all at once when
    // `spreadSeconds` is 0, else one after the other at even intervals over
    // that time.
    void startArriving(double spreadSeconds);
    // Waits (at most `timeoutSeconds`) until `count` members arrived (the
    // broker acknowledged their membership); whether they did.
    bool waitForArrivals(std::size_t count, double timeoutSeconds);
    // Waits (at most `timeoutSeconds`) until all arrived and heard of each
    // other; nothing (with `error`) when not.
    std::optional<Arrival> waitUntilArrived(double timeoutSeconds, std::string& error);
    // Members arrived so far.
    std::size_t arrivals() const;
    // Runs `work` (starting a program) while no member opens a connection,
    // and with every descriptor the crowd holds kept from started programs.
    void whileNoneConnects(const std::function<void()>& work);

    // From now on, notes for each member the first channel message from
    // `senderId` whose payload holds `text`; the members there now.
    std::size_t watchFor(const std::string& senderId, const std::string& text);
    // Waits (at most `timeoutSeconds`) until every member who had arrived
    // when the watch began noted it; then when each of them did, in the order
    // they did (fewer when some never did).
    std::vector<Clock::time_point> waitForWatched(double timeoutSeconds);
    // Members who arrived after the watch began and still noted it.
    std::size_t watchedByLaterArrivals() const;

    // Messages every member received so far, in all, and of them the
    // presences and memberships (of anyone).
    std::size_t messagesReceived() const;
    std::size_t rosterMessagesReceived() const;
    // Processor seconds the crowd's threads spent so far.
    double processorSeconds() const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace bench
