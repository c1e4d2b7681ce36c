#include "tools/lesson-service/LessonAnswers.h"

#include "platform/foundation/Json.h"
#include "tools/lesson-service/PrivateFile.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <system_error>

namespace lessonservice {

namespace {

Json envelope(int code, std::string_view message, std::int64_t now)
{
    return Json { { "code", code }, { "msg", message }, { "time", std::to_string(now) } };
}

Json success(Json data, std::int64_t now)
{
    Json answer = envelope(0, "success", now);
    if (!data.is_null())
        answer["data"] = std::move(data);
    return answer;
}

// The request's value under `key` as text, whether sent as text or number.
std::optional<std::string> textOf(const Json& request, const char* key)
{
    auto it = request.find(key);
    if (it == request.end())
        return std::nullopt;
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_number_integer())
        return it->dump();
    return std::nullopt;
}

constexpr const char* kMediaRefusal = "The lesson's media server cannot admit you now; try again shortly.";
constexpr const char* kStartRefusal = "The lesson service cannot note that you opened this lesson now; try again shortly.";
constexpr const char* kBusyRefusal = "Too many of your requests for this lesson are still under way; try again shortly.";

// How long a lesson access waits for the user's earlier ones: about as long
// as a client waits for its answer.
constexpr auto kAccessTurnWait = std::chrono::seconds(20);

constexpr std::array accessPaths { "Meeting/userAccess", "Meeting/studentAccess", "Meeting/assistantAccess",
    "Meeting/teacherAccess" };

} // namespace

LessonAnswers::LessonAnswers(LessonFile lesson, std::int64_t startedAt)
    : m_lesson(std::move(lesson))
    , m_startedAt(startedAt)
    , m_tokens(MessagingTokens::generate(m_lesson))
{
}

std::optional<Json> LessonAnswers::answer(std::string_view path, std::string_view body, std::int64_t now, const LineLog& log)
{
    bool isAccess = false;
    for (auto accessPath : accessPaths)
        isAccess = isAccess || path == accessPath;
    if (path != "Init/getPCConfig" && path != "User/loginCode" && path != "Log/agoraLog" && !isAccess)
        return std::nullopt;

    // The client's own parser, with its cap on nesting.
    auto parsed = platform::parseJson(body);
    if (!parsed || !parsed->is_object())
        return envelope(unknownCode, "The request body is not a JSON object.", now);
    const Json& request = *parsed;

    if (path == "Init/getPCConfig")
        return success(m_lesson.config, now);
    if (path == "Log/agoraLog")
        return success(nullptr, now);
    if (path == "User/loginCode") {
        auto code = textOf(request, "code");
        auto it = code ? m_lesson.codes.find(*code) : m_lesson.codes.end();
        if (it == m_lesson.codes.end())
            return envelope(unknownCode, "Unknown lesson code.", now);
        // A fresh token on every login, never one that the lesson file fixes.
        Json login = it->second;
        login.erase("token");
        if (auto user = textOf(login, "user_id"))
            login["token"] = issue(*user, now);
        return success(std::move(login), now);
    }
    auto meetingId = textOf(request, "meeting_id");
    auto it = meetingId ? m_lesson.meetings.find(*meetingId) : m_lesson.meetings.end();
    if (it == m_lesson.meetings.end())
        return envelope(unknownCode, "Unknown meeting.", now);
    // A meeting's keys and credentials go only to its own participants.
    auto user = userOfToken(request, now);
    if (!user || !isParticipant(*user, it->first, it->second))
        return envelope(notParticipantCode, "Not a participant of this meeting.", now);
    std::shared_ptr<MediaRooms> mediaRooms;
    std::string brokerUrl;
    std::string sfuUrl;
    {
        std::lock_guard lock(m_mutex);
        mediaRooms = m_mediaRooms;
        brokerUrl = m_brokerUrl;
        sfuUrl = m_sfuUrl;
    }
    // A request naming "sfu_token" asks for the media access alone; one
    // that presents the caller's live media token renews it.
    auto presented = textOf(request, "sfu_token");
    std::optional<MediaRooms::PresentedToken> held;
    if (mediaRooms && presented && !presented->empty())
        held.emplace(mediaRooms->present(*user, *presented));
    // Decided after this user's earlier accesses to the meeting, against
    // the start and the media access they left.
    auto turn = m_turns.take(*user + '\n' + it->first, kAccessTurnWait);
    if (!turn) {
        log("lesson-service: an access of user " + *user + " to lesson " + it->first
            + " is refused: too many of his earlier ones are under way, or they take too long");
        // The codes of a media access and a start that failed: the client
        // tries again for either, and shows the text.
        return envelope(presented ? mediaUnavailableCode : notKeptCode, kBusyRefusal, now);
    }
    auto refusal = holdOnTheLesson(request, *user, it->first, log);
    if (refusal == displacedCode)
        return envelope(displacedCode, "Your login has opened this lesson on another computer since; the lesson goes on there.", now);
    if (refusal != 0)
        return envelope(refusal, kStartRefusal, now);
    Json data = it->second;
    if (auto start = data.find("start_in_seconds"); start != data.end()) {
        data["start_time"] = std::to_string(m_startedAt + start->get<std::int64_t>());
        data.erase("start_in_seconds");
    }
    // The messaging token is the caller's own, never one of the lesson's.
    data.erase("rtm_token");
    data.erase("sfu_token");
    data.erase("sfu_room");
    data["uid"] = *user;
    if (auto token = m_tokens.tokenOf(*user))
        data["rtm_token"] = *token;
    if (mediaRooms) {
        // The room is named so that only the lesson's participants know it;
        // the messaging keeps the channel's name.
        auto room = mediaRoomOf(data);
        room.name = mediaRooms->roomNameOf(room.name);
        data["sfu_room"] = room.name;
        std::string error;
        auto admission = mediaRooms->admit(room, *user, now, error, presented.value_or(""));
        if (!admission) {
            log("lesson-service: no media access for " + *user + ": " + error);
            if (presented)
                return envelope(mediaUnavailableCode, kMediaRefusal, now);
            // The lesson itself (its messaging, its data) goes on without
            // the media; the answer says so rather than leaving it out.
            data["sfu_error"] = kMediaRefusal;
        } else {
            data["sfu_token"] = admission->token;
            // Seconds, so that the caller's clock need not agree with ours.
            data["sfu_token_expires_in"] = std::max<std::int64_t>(0, admission->expiresAt - now);
        }
    }
    if (!brokerUrl.empty())
        data["broker_url"] = brokerUrl;
    if (!sfuUrl.empty())
        data["sfu_url"] = sfuUrl;
    return success(std::move(data), now);
}

int LessonAnswers::holdOnTheLesson(
    const Json& request, const std::string& userId, const std::string& meetingId, const LineLog& log)
{
    // The login token the caller holds is known good here: it names his program.
    auto login = textOf(request, "token").value_or(std::string());
    std::unique_lock lock(m_mutex);
    // A running program's request (a renewal, or a fresh media access after
    // being put out) never counts as a start: were it to take the media
    // access back, the two programs would put each other out for as long as
    // both run.
    if (request.contains("sfu_token"))
        return m_starts.isDisplaced(userId, meetingId, login) ? displacedCode : 0;
    auto previous = m_starts.started(userId, meetingId, login);
    PrivateFileKeeper* keeper = m_loginTokensKeeper.get();
    if (!keeper)
        return 0;
    auto change = keeper->changed();
    auto hook = m_startKeepingHook;
    lock.unlock();
    if (hook)
        hook();
    // Answered once the start is on disk, so that a service started again
    // still puts the older program out; waiting on no lock of ours.
    if (keeper->waitUntilKept(change))
        return 0;
    lock.lock();
    m_starts.takeBack(userId, meetingId, login, previous);
    // A later write that succeeds must not bring it back.
    if (m_loginTokensKeeper)
        m_loginTokensKeeper->changed();
    lock.unlock();
    log("lesson-service: the start of lesson " + meetingId + " by user " + userId + " is refused: it could not be kept");
    return notKeptCode;
}

bool LessonAnswers::isParticipant(const std::string& userId, const std::string& meetingId, const Json& meeting) const
{
    for (const auto& [code, login] : m_lesson.codes)
        if (textOf(login, "user_id") == userId && textOf(login, "meeting_id") == meetingId)
            return true;
    return participantsOf(meeting).contains(userId);
}

std::set<std::string> LessonAnswers::participantsOf(const Json& meeting)
{
    std::set<std::string> users;
    for (const char* role : { "teacher_id", "student_id", "assistant_id" })
        if (auto id = textOf(meeting, role); id && !id->empty())
            users.insert(*id);
    if (auto list = meeting.find("user_list"); list != meeting.end() && list->is_array())
        for (const auto& entry : *list)
            if (entry.is_object())
                if (auto id = textOf(entry, "uid"); id && !id->empty())
                    users.insert(*id);
    return users;
}

MediaRooms::Room LessonAnswers::mediaRoomOf(const Json& meeting)
{
    MediaRooms::Room room;
    room.name = textOf(meeting, "channel_name").value_or(std::string());
    room.pin = textOf(meeting, "channel_key").value_or(std::string());
    // Room for every user of the lesson to publish.
    auto list = meeting.find("user_list");
    room.publishers = list != meeting.end() && list->is_array() ? std::max<int>(1, static_cast<int>(list->size())) : 1;
    room.publishers = std::max<int>(room.publishers, static_cast<int>(participantsOf(meeting).size()));
    return room;
}

void LessonAnswers::setStartKeepingHook(std::function<void()> hook)
{
    std::lock_guard lock(m_mutex);
    m_startKeepingHook = std::move(hook);
}

void LessonAnswers::setMediaRooms(std::shared_ptr<MediaRooms> rooms)
{
    std::lock_guard lock(m_mutex);
    m_mediaRooms = std::move(rooms);
}

void LessonAnswers::setServerAddresses(std::string brokerUrl, std::string sfuUrl)
{
    std::lock_guard lock(m_mutex);
    m_brokerUrl = std::move(brokerUrl);
    m_sfuUrl = std::move(sfuUrl);
}

std::optional<std::string> LessonAnswers::userOfToken(const Json& request, std::int64_t now) const
{
    auto token = textOf(request, "token");
    if (!token || token->empty())
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    return m_loginTokens.userOf(*token, now);
}

void LessonAnswers::setLoginTokenLifetime(std::int64_t seconds)
{
    std::lock_guard lock(m_mutex);
    m_loginTokens.setLifetime(seconds);
}

std::string LessonAnswers::issue(const std::string& userId, std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    auto token = m_loginTokens.issue(userId, now);
    m_lastIssuedAt = std::max(m_lastIssuedAt, now);
    if (m_loginTokensKeeper)
        m_lastChange = m_loginTokensKeeper->changed();
    return token;
}

bool LessonAnswers::waitUntilLoginsKept() const
{
    PrivateFileKeeper* keeper;
    std::uint64_t change;
    {
        std::lock_guard lock(m_mutex);
        keeper = m_loginTokensKeeper.get();
        change = m_lastChange;
    }
    return !keeper || keeper->waitUntilKept(change);
}

Json LessonAnswers::keepLogin(Json answer, std::int64_t now, const LineLog& log)
{
    if (answer.value("code", -1) != 0 || waitUntilLoginsKept())
        return answer;
    Json login = answer.value("data", Json::object());
    {
        std::lock_guard lock(m_mutex);
        m_loginTokens.withdraw(login.value("token", std::string()));
        // A later write that succeeds must not bring it back.
        if (m_loginTokensKeeper)
            m_lastChange = m_loginTokensKeeper->changed();
    }
    log("lesson-service: the login of user " + textOf(login, "user_id").value_or("(none)")
        + " is refused: its token could not be kept");
    return envelope(notKeptCode, "The lesson service cannot keep your login now; try again shortly.", now);
}

std::string LessonAnswers::issueLoginToken(const std::string& userId, std::int64_t now)
{
    auto token = issue(userId, now);
    waitUntilLoginsKept();
    return token;
}

bool LessonAnswers::keepLoginTokensIn(std::filesystem::path file, std::int64_t now, std::string& error)
{
    constexpr std::uintmax_t kMaxFileBytes { 16 * 1024 * 1024 };
    if (auto text = readPrivateFile(file, kMaxFileBytes, error)) {
        auto json = platform::parseJson(*text);
        std::lock_guard lock(m_mutex);
        // Both or neither: the starts name the logins taken.
        auto tokens = m_loginTokens;
        auto starts = m_starts;
        if (!json || !tokens.takeJson(*json, now) || !starts.takeJson(*json, tokens, now)) {
            error = file.string() + " does not hold login tokens";
            return false;
        }
        m_loginTokens = std::move(tokens);
        m_starts = std::move(starts);
    } else if (!error.empty()) {
        return false;
    }
    // The file is written whole from a snapshot taken under the lock, by
    // the keeper's thread, never by a request that holds the lock.
    try {
        auto keeper = std::make_unique<PrivateFileKeeper>(std::move(file), [this] {
            Json tokens;
            {
                std::lock_guard lock(m_mutex);
                tokens = m_loginTokens.toJson(m_lastIssuedAt);
                m_starts.addTo(tokens);
            }
            return tokens.dump();
        });
        std::lock_guard lock(m_mutex);
        keeper.swap(m_loginTokensKeeper);
        m_lastChange = 0;
        m_lastIssuedAt = std::max(m_lastIssuedAt, now);
        // A keeper replaced here ends (writing what it has pending) off the lock.
    } catch (const std::system_error& failure) {
        error = std::string("cannot keep the login tokens: ") + failure.what();
        return false;
    }
    return true;
}

bool LessonAnswers::keepMessagingTokensIn(const std::filesystem::path& file, std::string& error)
{
    auto kept = MessagingTokens::keptIn(m_lesson, file, error);
    if (!kept)
        return false;
    m_tokens = std::move(*kept);
    return true;
}

std::vector<std::string> LessonAnswers::loginTokensOf(const std::string& userId, std::int64_t now) const
{
    std::lock_guard lock(m_mutex);
    return m_loginTokens.tokensOf(userId, now);
}

} // namespace lessonservice
