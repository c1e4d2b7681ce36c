#pragma once

#include "platform/foundation/RunLoop.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The answers a room gives to "a user came online" (the running share and
// the running mute-all told to the newcomer). Any participant can send that
// announcement as often as he likes, and every answer is one of the local
// user's own messages, which the broker counts against the local user's own
// bound: unanswered in kind, a few chatty students would get the teacher's
// own commands refused. So each user is answered at most once an interval,
// and all users together at most `kAnswersPerInterval` times an interval.
// An announcement that comes too soon is not lost: its user is answered once
// when the bounds allow, with the room's state as it is then.
class NewcomerReplies {
public:
    static constexpr double kIntervalSeconds = 1.0;
    static constexpr std::size_t kAnswersPerInterval = 10;

    using Answer = std::function<void(const std::string& userID)>;

    NewcomerReplies() = default;
    NewcomerReplies(const NewcomerReplies&) = delete;
    NewcomerReplies& operator=(const NewcomerReplies&) = delete;
    // An answer still waiting is never given once its room is gone.
    ~NewcomerReplies() { m_next.cancel(); }

    // `answer` tells one user what the room says to a newcomer; it may capture
    // its room only weakly.
    void setAnswer(Answer answer) { m_answer = std::move(answer); }

    // `userID` (possibly empty: an unnamed newcomer) came online.
    void arrived(const std::string& userID);
    // Forgets every answer given and drops those still waiting (the room is left).
    void reset();

    // Whether the running mute-all goes to a newcomer: the local user
    // `ownID` is the teacher, sent the last mute-all or unmute-all, and his
    // mute-all button shows it in force.
    static bool runningMuteAllReachesNewcomers(const std::optional<std::string>& ownID, bool muteAllShownInForce);
    // Whom the running mute-all is told for the newcomer `newcomer`: him
    // alone, when he is named, is not the local user and the mute-all reaches
    // newcomers; nobody otherwise. Never the whole group: the others are
    // muted already, and a mute-all sent to them again would mute anew the
    // students the teacher has freed one by one.
    static std::optional<std::string> runningMuteAllAddressee(
        const std::optional<std::string>& ownID, const std::string& newcomer, bool muteAllShownInForce);

    // Users whose answer waits for the bounds.
    const std::vector<std::string>& waiting() const { return m_waiting; }

private:
    std::int64_t dueFor(const std::string& userID, std::int64_t now) const;
    void answerNow(const std::string& userID, std::int64_t now);
    void answerWaiting();
    void forgetOld(std::int64_t now);
    void scheduleWaiting(std::int64_t now);

    Answer m_answer;
    // When each user was last answered, for those answered within the interval.
    std::map<std::string, std::int64_t> m_lastAnswered;
    // When the answers of the last interval were given, oldest first.
    std::deque<std::int64_t> m_recentAnswers;
    std::vector<std::string> m_waiting;
    platform::DelayedCall m_next;
};
