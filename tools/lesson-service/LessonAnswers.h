#pragma once

#include "tools/lesson-service/LessonFile.h"
#include "tools/lesson-service/LessonStarts.h"
#include "tools/lesson-service/LineLog.h"
#include "tools/lesson-service/LoginTokens.h"
#include "tools/lesson-service/MediaRooms.h"
#include "tools/lesson-service/MessagingTokens.h"
#include "tools/lesson-service/PrivateFileKeeper.h"
#include "tools/lesson-service/UserTurns.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <optional>
#include <string_view>
#include <vector>

namespace lessonservice {

// The lesson service's API: turns one call (its path below the base address
// and its JSON body) into the answer envelope {"code", "msg", "time", "data"}.
// Code 0 is success; an unknown lesson code or meeting, or a body that is not
// a JSON object, answers code 1 with a message. Every code login hands out a
// fresh token (LoginTokens), whatever token the lesson file names. A lesson
// access answers only a caller whose token is one of those, still good, and belongs to a
// participant of that meeting, with his own messaging token as "rtm_token"
// and, when the service keeps the media rooms, the name of the meeting's
// media room as "sfu_room" (see MediaRooms::roomNameOf), his own media token for
// it as "sfu_token" and its lifetime in seconds as
// "sfu_token_expires_in" (a caller that presents his live "sfu_token" renews
// it, and one that presents a token whose renewal's answer he lost gets it
// renewed again: see MediaRooms); anyone else gets code 2 and nothing of the meeting. A caller the media
// server cannot admit gets "sfu_error" in place of the token, or code 3 when
// he asked for the media access alone (his request names "sfu_token"); so does
// one whose media token could not be kept on disk. A login whose token could
// not be kept answers code 5 (see keepLogin()). The lines a call causes
// (its refusal, a failure met on its behalf) go to the LineLog it is given,
// so that its caller counts them against the call's source.
//
// One login opened on two computers: the program that started the lesson
// last holds it (LessonStarts). A request of a running program (one naming
// "sfu_token") of any other login gets code 4 and nothing of the meeting,
// so that it leaves rather than taking the media access back from the
// newer one. The starts are kept with the login tokens, a start answered
// only once it is on disk (code 5 when it cannot be), so that a service
// started again knows who holds each lesson.
//
// One user's lesson accesses to one meeting are decided one at a time
// (UserTurns), his start and his media access together, each against what
// the ones before it left: a request that waited behind a newer start is
// told code 4 only once that start is kept, and one behind a start that
// could not be kept goes on as the holder's. An access that finds too
// many of the user's accesses waiting already, or that waited too long, is
// refused at once: code 5, or 3 when it names "sfu_token".
class LessonAnswers {
public:
    // `startedAt`: Unix seconds that the meetings' relative start times count
    // from. Every user of the lesson gets a fresh messaging token.
    LessonAnswers(LessonFile lesson, std::int64_t startedAt);

    const MessagingTokens& messagingTokens() const { return m_tokens; }
    // Takes the messaging tokens kept in this private file (see
    // MessagingTokens::keptIn) in place of the ones made now; called before
    // any call is answered. False, with `error` set, when it cannot.
    bool keepMessagingTokensIn(const std::filesystem::path& file, std::string& error);

    // Nothing for a path the API does not have. `now` is Unix seconds.
    // Safe to call from several threads at once. The lines the call causes go to `log`.
    std::optional<Json> answer(
        std::string_view path, std::string_view body, std::int64_t now, const LineLog& log = logToStderr);

    // How long a login token stays good (LoginTokens::kDefaultLifetimeSeconds by default).
    void setLoginTokenLifetime(std::int64_t seconds);
    // Keeps the login tokens in this private file, read back now, so that a
    // service started again still knows the clients logged in to it before,
    // and which of a login's programs holds each lesson.
    // False, with `error` set, when the file is there but cannot be read.
    bool keepLoginTokensIn(std::filesystem::path file, std::int64_t now, std::string& error);
    // Returns once the tokens handed out so far are in the file kept by
    // keepLoginTokensIn() (at once when there is none); false when the write
    // that was to keep them failed.
    bool waitUntilLoginsKept() const;
    // A code login's answer (of answer()), to be sent once its token is kept:
    // so that a login answered outlives a crash of the service, the caller
    // waits here holding no lock of its own. A token that could not be kept
    // is taken back and the login refused with notKeptCode (said in `log`).
    Json keepLogin(Json answer, std::int64_t now, const LineLog& log = logToStderr);
    // A login token for `userId`, as a code login would hand out (for tests
    // that start past the log-in), kept as a login's is.
    std::string issueLoginToken(const std::string& userId, std::int64_t now);
    // Lesson accesses now waiting for an earlier one of the same user and
    // meeting to be decided (for tests).
    std::size_t accessesWaitingForTheirTurn() const { return m_turns.waiting(); }
    // Called in each start once it is noted, before it is kept on disk (for
    // tests: it may wait).
    void setStartKeepingHook(std::function<void()> hook);
    // The user's login tokens still good at `now`, oldest first.
    std::vector<std::string> loginTokensOf(const std::string& userId, std::int64_t now) const;

    // The message broker and media server a lesson access names, for clients
    // on other machines; empty ones are left out of the answer.
    void setServerAddresses(std::string brokerUrl, std::string sfuUrl);
    // The media rooms the lesson accesses admit their callers to.
    void setMediaRooms(std::shared_ptr<MediaRooms> rooms);

    static constexpr int unknownCode { 1 };
    static constexpr int notParticipantCode { 2 };
    // The media server could not admit the caller (it does not answer, or refused).
    static constexpr int mediaUnavailableCode { 3 };
    // A newer start of the caller's lesson with the same login holds it now.
    static constexpr int displacedCode { 4 };
    // What the answer would hand out could not be kept on disk (it is full,
    // or the state's folder is gone); the service's log says why.
    static constexpr int notKeptCode { 5 };

    // Every user the meeting names (its teacher, student, assistant and user list).
    static std::set<std::string> participantsOf(const Json& meeting);

private:
    // The user id belonging to a token the code login handed out.
    std::optional<std::string> userOfToken(const Json& request, std::int64_t now) const;
    bool isParticipant(const std::string& userId, const std::string& meetingId, const Json& meeting) const;
    // Notes a start of the lesson by the caller's program, kept with the
    // login tokens before it returns; 0, or the code to answer: displacedCode
    // for a running program of another login than the latest start's,
    // notKeptCode for a start that could not be kept (and is undone, said in `log`).
    int holdOnTheLesson(const Json& request, const std::string& userId, const std::string& meetingId, const LineLog& log);
    static MediaRooms::Room mediaRoomOf(const Json& meeting);
    // A new token, its keeping marked but not waited for.
    std::string issue(const std::string& userId, std::int64_t now);

    LessonFile m_lesson;
    std::int64_t m_startedAt { 0 };
    MessagingTokens m_tokens;
    // Guards the settings below, which change while calls are answered; never
    // held across a call to the media server.
    mutable std::mutex m_mutex;
    std::string m_brokerUrl;
    std::string m_sfuUrl;
    std::shared_ptr<MediaRooms> m_mediaRooms;
    LoginTokens m_loginTokens;
    LessonStarts m_starts;
    std::int64_t m_lastIssuedAt { 0 };
    std::uint64_t m_lastChange { 0 }; // the keeper's number of the latest login
    std::function<void()> m_startKeepingHook;
    UserTurns m_turns;
    // Writes the login tokens' file off m_mutex; last, so that it ends (and
    // writes what is pending) while the tokens are still there.
    std::unique_ptr<PrivateFileKeeper> m_loginTokensKeeper;
};

} // namespace lessonservice
