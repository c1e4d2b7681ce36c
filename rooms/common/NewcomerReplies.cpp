/*
 * Throttles replies to online announcements with two sliding windows, one per user in
 * m_lastAnswered and one for all users in m_recentAnswers. arrived() answers at once when both
 * allow; otherwise it queues the user and schedules answerWaiting() for the earliest due time.
 * answerWaiting() answers those now due and schedules again for the rest, so the queue drains one
 * run-loop call at a time.
 */
#include "rooms/common/NewcomerReplies.h"

#include "platform/foundation/Json.h"
#include "rooms/common/LocalIdentity.h"
#include "services/account/QVAccount.h"

#include <algorithm>
#include <limits>

namespace {

// The interval in run-loop nanoseconds: 1.0 s gives 1,000,000,000.
constexpr std::int64_t kIntervalNanos = static_cast<std::int64_t>(NewcomerReplies::kIntervalSeconds * 1e9);

std::int64_t now() { return platform::RunLoop::main().nowNanos(); }

} // namespace

bool NewcomerReplies::runningMuteAllReachesNewcomers(const std::optional<std::string>& ownID, bool muteAllShownInForce)
{
    return muteAllShownInForce && !platform::isMissingOptionalText(ownID) && QVAccount::getMuteAllUserID() == ownID
        && LocalIdentity::stored() == LocalIdentity::Teacher;
}

std::optional<std::string> NewcomerReplies::runningMuteAllAddressee(
    const std::optional<std::string>& ownID, const std::string& newcomer, bool muteAllShownInForce)
{
    if (platform::isMissingOptionalText(std::optional<std::string>(newcomer)) || newcomer == ownID
        || !runningMuteAllReachesNewcomers(ownID, muteAllShownInForce))
        return std::nullopt;
    return newcomer;
}

void NewcomerReplies::arrived(const std::string& userID)
{
    // A user already queued is not queued twice; his one pending answer carries the room's state
    // at the time it is given.
    if (std::find(m_waiting.begin(), m_waiting.end(), userID) != m_waiting.end())
        return;
    const auto at = now();
    // Pruned first, so answers older than an interval do not delay this user.
    forgetOld(at);
    if (dueFor(userID, at) <= at) {
        answerNow(userID, at);
        return;
    }
    m_waiting.push_back(userID);
    scheduleWaiting(at);
}

void NewcomerReplies::reset()
{
    m_next.cancel();
    m_waiting.clear();
    m_lastAnswered.clear();
    m_recentAnswers.clear();
}

// The latest of now, one interval after this user's last answer, and one interval after the answer
// kAnswersPerInterval back; e.g. with ten answers at 0.1 to 1.0 s, an eleventh asked at 1.0 s is
// due at 1.1 s.
std::int64_t NewcomerReplies::dueFor(const std::string& userID, std::int64_t at) const
{
    std::int64_t due = at;
    if (auto last = m_lastAnswered.find(userID); last != m_lastAnswered.end())
        due = std::max(due, last->second + kIntervalNanos);
    if (m_recentAnswers.size() >= kAnswersPerInterval)
        due = std::max(due, m_recentAnswers[m_recentAnswers.size() - kAnswersPerInterval] + kIntervalNanos);
    return due;
}

void NewcomerReplies::answerNow(const std::string& userID, std::int64_t at)
{
    m_lastAnswered[userID] = at;
    m_recentAnswers.push_back(at);
    if (m_answer)
        m_answer(userID);
}

void NewcomerReplies::answerWaiting()
{
    const auto at = now();
    forgetOld(at);
    // In arrival order; one still too soon keeps its place.
    auto pending = std::move(m_waiting);
    // A moved-from vector has no specified contents; clearing it gives the refill a known empty
    // start.
    m_waiting.clear();
    for (auto& userID : pending) {
        if (dueFor(userID, at) <= at)
            answerNow(userID, at);
        else
            m_waiting.push_back(std::move(userID));
    }
    scheduleWaiting(at);
}

void NewcomerReplies::forgetOld(std::int64_t at)
{
    while (!m_recentAnswers.empty() && m_recentAnswers.front() + kIntervalNanos <= at)
        m_recentAnswers.pop_front();
    std::erase_if(m_lastAnswered, [at](const auto& entry) { return entry.second + kIntervalNanos <= at; });
}

void NewcomerReplies::scheduleWaiting(std::int64_t at)
{
    m_next.cancel();
    if (m_waiting.empty())
        return;
    auto due = std::numeric_limits<std::int64_t>::max();
    for (const auto& userID : m_waiting)
        due = std::min(due, dueFor(userID, at));
    // Clamped at zero, so a due time already passed never gives a negative delay.
    const double delay = static_cast<double>(std::max<std::int64_t>(due - at, 0)) / 1e9;
    // Captures this without a guard; the destructor and reset() cancel m_next, so the call does
    // not run after either.
    m_next = platform::RunLoop::main().performAfter(delay, [this] { answerWaiting(); });
}
