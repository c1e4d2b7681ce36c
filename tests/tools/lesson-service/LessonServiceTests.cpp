/*
 * Runs the lesson service on a free loopback port and checks it over real HTTP: the answer
 * envelope of each API path, who may get a meeting's access, which program start holds a lesson,
 * per-user messaging tokens, and how login tokens are issued, expire, are replaced and persist. It
 * also checks how wrong codes and log lines are throttled, plus the lesson file parser, the broker
 * password file writer and request-log redaction. The fixture builds one service from lessonText
 * with a fixed clock, and post() and accessBody() make most of the requests. Tests that move time
 * install a clock reading an atomic counter and must clear it with setClock(nullptr) before that
 * counter goes out of scope. Tests needing a different lesson build their own LessonService.
 */
#include "tools/lesson-service/BrokerPasswordFile.h"
#include "tools/lesson-service/LessonService.h"
#include "tools/lesson-service/MessagingTokens.h"
#include "tools/lesson-service/RequestLog.h"
#include "tests/support/ProcessFixture.h"
#include "tests/tools/lesson-service/StandInAdminApi.h"

#include "BuildConfig.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <set>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

using lessonservice::Json;
using lessonservice::LessonFile;
using lessonservice::LessonService;

namespace {

// Both codes lead to meeting 700; user 11 has user_type "1" and user 12 has "0". start_in_seconds
// of -90 makes every access answer start_time as startedAt() - 90. The meeting's rtm_token is a
// single value for the whole lesson, and no caller may ever be answered with it.
constexpr const char* lessonText = R"({
    "config": {"agoraAppId": "app-1", "app": {"newVer": "1.2.0", "update": "1"}},
    "codes": {
        "5001": {"user_id": "11", "token": "tok-11", "user_type": "1", "meeting_id": "700"},
        "5002": {"user_id": "12", "token": "tok-12", "user_type": "0", "meeting_id": "700"}
    },
    "meetings": {
        "700": {"start_in_seconds": -90, "channel_name": "c700", "uid": "0", "user_list": [],
                "rtm_token": "one-for-the-whole-lesson"}
    }
})";

class LessonServiceTest : public ::testing::Test {
protected:
    // An ASSERT that fails here ends SetUp, and gtest then skips the test body, so no test runs
    // against a half-built service.
    void SetUp() override
    {
        std::string error;
        auto lesson = LessonFile::parse(lessonText, error);
        ASSERT_TRUE(lesson) << error;
        m_service = std::make_unique<LessonService>(*lesson);
        // A fixed clock makes every answer's "time" field the string "1700000000"; tests that need
        // time to pass replace this clock.
        m_service->setClock([] { return std::int64_t { 1700000000 }; });
        // Port 0 lets the system pick a free port. The result is empty on failure and otherwise
        // holds the port actually bound.
        auto port = m_service->start(0);
        ASSERT_TRUE(port);
        EXPECT_GT(*port, 0);
        m_client = std::make_unique<httplib::Client>("127.0.0.1", *port);
    }

    // Posts to a path below "/api/"; the status and the parsed answer.
    std::pair<int, Json> post(const std::string& path, const std::string& body)
    {
        auto result = m_client->Post("/api/" + path, body, "application/json");
        // No result means the request failed at the transport level; status 0 and a null Json mark
        // that case.
        if (!result)
            return { 0, Json() };
        // Passing nullptr and false turns off exceptions, so a body that is not JSON does not
        // throw. Examples are the 404 answer or a canned "busy".
        return { result->status, Json::parse(result->body, nullptr, false) };
    }

    // A lesson access body for `userId`, with a login token the service handed out.
    std::string accessBody(const std::string& meetingId, const std::string& userId)
    {
        // The token comes from issueLoginToken rather than from the lesson file, because the
        // file's "tok-" tokens are never accepted for access.
        return Json { { "meeting_id", meetingId }, { "token", m_service->issueLoginToken(userId) } }.dump();
    }

    std::unique_ptr<LessonService> m_service;
    std::unique_ptr<httplib::Client> m_client;
};

// Numeric code 5001 is judged like the string "5002". An empty object gives the unknown-code
// message. A body that is not a JSON object, whether plain text or an array, gets its own message.
TEST_F(LessonServiceTest, AnswersEveryPathOfTheApiWithTheEnvelope)
{
    struct Case {
        const char* path;
        const char* body;
        int code;
        const char* msg;
        Json data; // null: no "data"
    } cases[] = {
        { "Init/getPCConfig", "{}", 0, "success", Json::parse(R"({"agoraAppId": "app-1", "app": {"newVer": "1.2.0", "update": "1"}})") },
        { "User/loginCode", R"({"code": "5002"})", 0, "success",
            Json::parse(R"({"user_id": "12", "user_type": "0", "meeting_id": "700"})") },
        { "User/loginCode", R"({"code": 5001})", 0, "success",
            Json::parse(R"({"user_id": "11", "user_type": "1", "meeting_id": "700"})") },
        { "User/loginCode", R"({"code": "9999"})", 1, "Unknown lesson code.", Json() },
        { "User/loginCode", R"({})", 1, "Unknown lesson code.", Json() },
        { "Meeting/userAccess", R"({"meeting_id": "701"})", 1, "Unknown meeting.", Json() },
        { "Meeting/teacherAccess", R"({"meeting_id": "nope"})", 1, "Unknown meeting.", Json() },
        { "Log/agoraLog", R"({"meeting_id": "700", "action": "enter"})", 0, "success", Json() },
        { "Log/agoraLog", "not json", 1, "The request body is not a JSON object.", Json() },
        { "User/loginCode", "[1, 2]", 1, "The request body is not a JSON object.", Json() },
    };
    for (const auto& c : cases) {
        auto [status, answer] = post(c.path, c.body);
        SCOPED_TRACE(std::string(c.path) + " " + c.body);
        // Failures are also answered with HTTP 200; only "code" and "msg" tell them apart from
        // success.
        EXPECT_EQ(status, 200);
        EXPECT_EQ(answer["code"], c.code);
        EXPECT_EQ(answer["msg"], c.msg);
        EXPECT_EQ(answer["time"], "1700000000");
        if (c.data.is_null()) {
            EXPECT_FALSE(answer.contains("data"));
        } else {
            // A login's token is fresh on each login (tested on its own).
            Json data = answer["data"];
            // The expected data omits the token, so the token is checked for length and then
            // erased before the rest of the data is compared.
            if (std::string(c.path) == "User/loginCode") {
                EXPECT_EQ(data.value("token", "").size(), 48u) << data.dump();
                data.erase("token");
            }
            EXPECT_EQ(data, c.data);
        }
    }
}

TEST_F(LessonServiceTest, LessonAccessOnEveryRolePathGivesAnAbsoluteStartAndTheCallersId)
{
    for (const char* path : { "Meeting/userAccess", "Meeting/studentAccess", "Meeting/assistantAccess",
             "Meeting/teacherAccess" }) {
        SCOPED_TRACE(path);
        // User 12 is a student (type "0"), yet every role path answers him. The role named in the
        // path therefore does not restrict access here.
        auto [status, answer] = post(path, accessBody("700", "12"));
        ASSERT_EQ(answer["code"], 0);
        EXPECT_EQ(answer["data"]["channel_name"], "c700");
        // start_in_seconds is relative, so the answer turns it into an absolute time. Example: if
        // startedAt() is S, then start_time is S - 90.
        EXPECT_EQ(answer["data"]["start_time"], std::to_string(m_service->startedAt() - 90));
        EXPECT_FALSE(answer["data"].contains("start_in_seconds"));
        // The meeting's own "uid" is "0", so the "12" must come from the login token.
        EXPECT_EQ(answer["data"]["uid"], "12") << "the token's user";
    }
}

// A meeting's keys and credentials go to its own participants only: no
// token, an unknown one or one of another meeting's user answers nothing of it.
TEST_F(LessonServiceTest, LessonAccessAnswersOnlyTheMeetingsOwnParticipants)
{
    // Meeting 800 has no user list, only teacher_id 21, so being named teacher is enough. Meeting
    // 900 lists only user 11, but code "3" names meeting 900 for user 31, so his login also opens
    // it.
    std::string error;
    auto lesson = LessonFile::parse(R"({
        "codes": {"1": {"user_id": "11", "token": "tok-11", "meeting_id": "700"},
                  "2": {"user_id": "21", "token": "tok-21", "meeting_id": "800"},
                  "3": {"user_id": "31", "token": "tok-31", "meeting_id": "900"}},
        "meetings": {"700": {"channel_key": "key-700", "user_list": [{"uid": "11"}]},
                     "800": {"channel_key": "key-800", "teacher_id": "21"},
                     "900": {"channel_key": "key-900", "user_list": [{"uid": "11"}]}}
    })", error);
    ASSERT_TRUE(lesson) << error;
    LessonService service(*lesson);
    ASSERT_TRUE(service.start(0));
    httplib::Client client("127.0.0.1", service.port());
    struct Case {
        const char* body;
        int code;
    } cases[] = {
        { R"({"meeting_id": "700", "token": "login-11"})", 0 },
        { R"({"meeting_id": "800", "token": "login-21"})", 0 },
        { R"({"meeting_id": "900", "token": "login-11"})", 0 }, // in its user list
        { R"({"meeting_id": "700"})", 2 },
        { R"({"meeting_id": "700", "token": ""})", 2 },
        { R"({"meeting_id": "700", "token": "tok-unknown"})", 2 },
        { R"({"meeting_id": "700", "token": "tok-11"})", 2 }, // the lesson file's, never handed out
        { R"({"meeting_id": "700", "token": "login-21"})", 2 },
        { R"({"meeting_id": "800", "token": "login-11"})", 2 },
        { R"({"meeting_id": "900", "token": "login-31"})", 0 }, // his code logs him in to it
    };
    // "login-<user>" stands for a token a login handed out to that user.
    std::map<std::string, std::string> issued;
    for (const char* user : { "11", "21", "31" })
        issued[std::string("login-") + user] = service.issueLoginToken(user);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        std::string body = c.body;
        // Each body names at most one "login-" text, so replacing only its first occurrence is
        // enough.
        for (const auto& [stand, token] : issued)
            if (auto at = body.find(stand); at != std::string::npos)
                body.replace(at, stand.size(), token);
        // Both paths must give the same code for each body.
        for (const char* path : { "Meeting/teacherAccess", "Meeting/userAccess" }) {
            auto result = client.Post(std::string("/api/") + path, body, "application/json");
            ASSERT_TRUE(result);
            auto answer = Json::parse(result->body);
            EXPECT_EQ(answer["code"], c.code);
            if (c.code != 0) {
                EXPECT_FALSE(answer.contains("data"));
                // No "key-" anywhere in a refused body: the channel key must not leak through any
                // field, not only through "data".
                EXPECT_EQ(result->body.find("key-"), std::string::npos);
            }
        }
    }
}

// One login on two computers: a lesson access that names no "sfu_token" is
// a program's start, and the program that started the user's lesson last
// holds it. A running program's request (one naming "sfu_token") of an
// older start gets code 4 and nothing of the meeting, and so does one whose
// start the service does not remember (made before it started), while one
// that remembers no start of the lesson lets every running program go on.
// The user's other lesson and other users are not touched, and the older
// program's own new start takes the lesson back.
TEST(LessonStartsTest, TheNewestStartOfALoginsLessonHoldsItAndOlderProgramsAreToldSo)
{
    std::string error;
    auto lesson = LessonFile::parse(R"({
        "codes": {},
        "meetings": {"700": {"channel_key": "key-700", "user_list": [{"uid": "11"}, {"uid": "12"}]},
                     "900": {"channel_key": "key-900", "user_list": [{"uid": "11"}]}}
    })", error);
    ASSERT_TRUE(lesson) << error;
    LessonService service(*lesson);
    ASSERT_TRUE(service.start(0));
    httplib::Client client("127.0.0.1", service.port());
    // Each of the user's programs logs in with a token of its own.
    std::map<std::string, std::string> logins { { "first", service.issueLoginToken("11") },
        { "second", service.issueLoginToken("11") }, { "started before the service", service.issueLoginToken("11") },
        { "classmate", service.issueLoginToken("12") } };
    // Trace: "started before the service" is answered at first because no start of 700 is
    // remembered yet. Once "second" starts 700, "first" gets 4, and so does the never-started
    // program. Meeting 900 and the classmate are unaffected. A fresh start by "first" then makes
    // "second" the program that gets 4.
    struct Step {
        const char* program;
        const char* meeting;
        bool running; // names "sfu_token"
        int code;
    } steps[] = {
        { "started before the service", "700", true, 0 },
        { "first", "700", false, 0 },
        { "first", "700", true, 0 },
        { "first", "900", false, 0 },
        { "classmate", "700", false, 0 },
        { "second", "700", false, 0 }, // the same login opens the lesson on another computer
        { "first", "700", true, 4 },
        { "second", "700", true, 0 },
        { "first", "900", true, 0 }, // his other lesson is his first program's still
        { "started before the service", "700", true, 4 },
        { "classmate", "700", true, 0 },
        { "first", "700", false, 0 }, // started again on the first computer
        { "second", "700", true, 4 },
        { "first", "700", true, 0 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.program) + " in " + step.meeting + (step.running ? ", running" : ", starting"));
        Json body { { "meeting_id", step.meeting }, { "token", logins[step.program] } };
        if (step.running)
            body["sfu_token"] = "";
        auto result = client.Post("/api/Meeting/userAccess", body.dump(), "application/json");
        ASSERT_TRUE(result);
        auto answer = Json::parse(result->body);
        EXPECT_EQ(answer["code"], step.code);
        // "data" is present, and the channel key appears, exactly when the code is 0.
        EXPECT_EQ(answer.contains("data"), step.code == 0);
        EXPECT_EQ(result->body.find("key-") == std::string::npos, step.code != 0);
    }
}

TEST_F(LessonServiceTest, LessonAccessNamesTheBrokerAndMediaServerOnlyWhenGiven)
{
    // The fixture's service has no server addresses set and no media rooms, so neither URL nor
    // "sfu_token" appears.
    auto [status, plain] = post("Meeting/userAccess", accessBody("700", "12"));
    EXPECT_FALSE(plain["data"].contains("broker_url"));
    EXPECT_FALSE(plain["data"].contains("sfu_url"));
    EXPECT_FALSE(plain["data"].contains("sfu_token")) << "no media rooms kept, no token";

    // The addresses are set while the service is already running, and the very next answer carries
    // them.
    m_service->setServerAddresses("mqtt://127.0.0.1:1883", "http://127.0.0.1:8088/janus");
    auto [status2, named] = post("Meeting/userAccess", accessBody("700", "12"));
    EXPECT_EQ(named["data"]["broker_url"], "mqtt://127.0.0.1:1883");
    EXPECT_EQ(named["data"]["sfu_url"], "http://127.0.0.1:8088/janus");
}

TEST_F(LessonServiceTest, ALessonAccessAnswersTheCallersOwnMessagingTokenAndNoneToAnUnknownCaller)
{
    auto messagingToken = [&](const std::string& body) {
        auto [status, answer] = post("Meeting/userAccess", body);
        // A refused answer has no "data"; the empty-object default then yields "(none)" instead of
        // throwing on a missing key.
        return answer.value("data", Json::object()).value("rtm_token", std::string("(none)"));
    };
    auto loginOfEleven = m_service->issueLoginToken("11");
    auto eleven = messagingToken(Json { { "meeting_id", "700" }, { "token", loginOfEleven } }.dump());
    auto twelve = messagingToken(accessBody("700", "12"));
    // Each caller gets the token the service generated for his own user id, so 11 and 12 differ
    // and neither is the meeting's shared rtm_token.
    EXPECT_EQ(eleven, m_service->messagingTokens().tokenOf("11"));
    EXPECT_EQ(twelve, m_service->messagingTokens().tokenOf("12"));
    EXPECT_NE(eleven, twelve);
    EXPECT_GE(eleven.size(), 32u);
    EXPECT_EQ(messagingToken(R"({"meeting_id": "700", "token": "tok-unknown"})"), "(none)");
    EXPECT_EQ(messagingToken(R"({"meeting_id": "700"})"), "(none)") << "never the lesson's one token";

    std::string error;
    // This service is only constructed, never started, and already holds tokens different from the
    // fixture's.
    LessonService restarted(*LessonFile::parse(lessonText, error));
    EXPECT_NE(restarted.messagingTokens().tokenOf("11"), eleven) << "each start makes new tokens";
    // Every recorded request, including those carrying user 11's login token, must log neither his
    // login token nor his messaging token.
    for (const auto& request : m_service->requests()) {
        auto line = lessonservice::requestLineForLog(request.path, request.body);
        EXPECT_EQ(line.find(eleven), std::string::npos) << line;
        EXPECT_EQ(line.find(loginOfEleven), std::string::npos) << line;
    }
    EXPECT_EQ(lessonservice::requestLineForLog("x", R"({"rtm_token": "abc123"})").find("abc123"), std::string::npos);
}

TEST(MessagingTokensTest, EveryUserOfEveryMeetingAndEveryLessonCodeGetsATokenOfItsOwn)
{
    std::string error;
    // Edge cases for token generation. The numeric user_id 51 counts as "51". The empty
    // assistant_id, the string entry "x" and the entry without "uid" give no user. User 41 appears
    // twice and gets one token.
    auto lesson = LessonFile::parse(R"({
        "codes": {"1": {"user_id": "50"}, "2": {"user_id": 51}},
        "meetings": {
            "7": {"teacher_id": "40", "student_id": "41", "assistant_id": "", "user_list": [{"uid": "41"}, {"uid": 42}, "x"]},
            "8": {"user_list": [{"uid": "43"}, {"name": "no id"}]}
        }
    })", error);
    ASSERT_TRUE(lesson) << error;
    auto tokens = lessonservice::MessagingTokens::generate(*lesson);
    std::vector<std::string> users;
    std::set<std::string> distinct;
    for (const auto& [user, token] : tokens.all()) {
        users.push_back(user);
        distinct.insert(token);
    }
    // The expected list is in ascending order with each id once, so all() must yield users that
    // way.
    EXPECT_EQ(users, (std::vector<std::string> { "40", "41", "42", "43", "50", "51" }));
    EXPECT_EQ(distinct.size(), users.size());
    // User 44 appears nowhere in the lesson, so tokenOf finds nothing for him.
    EXPECT_FALSE(tokens.tokenOf("44"));
}

TEST(BrokerPasswordFileTest, WritesAPrivateFileOfSaltedHashesAndReplacesItWhole)
{
    auto directory = testsupport::makeTempDir("broker-passwords");
    auto path = directory / "passwd";
    auto read = [&] {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    };
    std::string error;
    // Both users share a password, so that the salt alone must make their lines differ.
    ASSERT_TRUE(lessonservice::BrokerPasswordFile::write(path, { { "11", "secret-11" }, { "12", "secret-11" } }, error))
        << error;
    auto written = read();
    std::istringstream lines(written);
    std::string first;
    std::string second;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_TRUE(first.starts_with("11:$7$101$")) << first;
    EXPECT_TRUE(second.starts_with("12:$7$101$")) << second;
    // getline drops the newline. What remains is the fixed prefix, 16 characters of salt text, one
    // separator and 88 characters of hash text.
    EXPECT_EQ(first.size(), std::string("11:$7$101$").size() + 16 + 1 + 88) << "a 12-byte salt and a 64-byte hash";
    // substr(3) skips "11:" and "12:", so only the salted part is compared.
    EXPECT_NE(first.substr(3), second.substr(3)) << "the same password hashes differently with a fresh salt";
    EXPECT_EQ(written.find("secret-11"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Only the owner may read or write the file: mode 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A colon, an empty id or a line break could not be stored as a user id in this line format,
    // so each is refused.
    for (const char* unstorable : { "a:b", "", "line\nbreak" }) {
        SCOPED_TRACE(unstorable);
        EXPECT_FALSE(lessonservice::BrokerPasswordFile::write(path, { { unstorable, "x" } }, error));
        EXPECT_NE(error.find("cannot store the user id"), std::string::npos) << error;
        EXPECT_EQ(read(), written) << "a refused write leaves the file as it was";
    }
    // The parent directory does not exist, so the write must fail and say "cannot write".
    EXPECT_FALSE(lessonservice::BrokerPasswordFile::write(directory / "missing" / "passwd", { { "11", "x" } }, error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    std::vector<std::string> left;
    // Only "passwd" may remain after the refused and failed writes; any leftover file name would
    // fail the comparison.
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, (std::vector<std::string> { "passwd" })) << "no temporary file is left behind";
    std::filesystem::remove_all(directory);
}

TEST_F(LessonServiceTest, RecordsEveryRequestBodyInOrderAndServesCannedAnswers)
{
    post("Init/getPCConfig", R"({"ver": "1.0.0"})");
    post("No/suchPath", R"({"x": 1})");
    // The canned answer replaces both status and body for this one path, and the request is still
    // recorded.
    m_service->setCannedAnswer("User/loginCode", { 503, "busy" });
    auto result = m_client->Post("/api/User/loginCode", R"({"code": "5001"})", "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 503);
    EXPECT_EQ(result->body, "busy");

    auto recorded = m_service->requests();
    // Three entries are recorded: the unknown path and the canned path are recorded like any
    // other.
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded[0].path, "Init/getPCConfig");
    EXPECT_EQ(recorded[0].body, R"({"ver": "1.0.0"})");
    EXPECT_EQ(recorded[1].path, "No/suchPath");
    EXPECT_EQ(recorded[2].path, "User/loginCode");
    // bodiesFor returns parsed bodies, so the code field can be read as JSON.
    EXPECT_EQ(m_service->bodiesFor("User/loginCode").at(0)["code"], "5001");

    // The unknown path is answered 404, unlike the API's failures, which are answered 200.
    auto [status, unknown] = post("No/suchPath", "{}");
    EXPECT_EQ(status, 404);
    m_service->clearRequests();
    EXPECT_TRUE(m_service->requests().empty());
}

TEST_F(LessonServiceTest, APortInUseIsRefusedAndStoppingReleasesIt)
{
    std::string error;
    LessonService second(*LessonFile::parse("{}", error));
    // The fixture's service holds this port, so a second start on it fails.
    EXPECT_FALSE(second.start(m_service->port()));
    int port = m_service->port();
    // After stop() the same port can be bound again straight away.
    m_service->stop();
    EXPECT_TRUE(second.start(port));
}

// Each refusal names the part of the file at fault. An empty text and a top-level array are both
// "not a JSON object".
TEST(LessonFileTest, RefusesFilesItCannotServeWithAClearReason)
{
    struct Case {
        const char* text;
        const char* reason;
    } cases[] = {
        { "", "not a JSON object" },
        { "[]", "not a JSON object" },
        { R"({"config": []})", "\"config\" must be an object" },
        { R"({"codes": {"1": "x"}})", "\"codes\" entry \"1\" must be an object" },
        { R"({"meetings": []})", "\"meetings\" must be an object" },
        { R"({"meetings": {"7": {"start_in_seconds": "soon"}}})", "\"start_in_seconds\" must be a whole number" },
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(LessonFile::parse(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " gave: " << error;
    }
    std::string error;
    // A file that cannot be read is refused by load with "cannot read", before any parsing.
    EXPECT_FALSE(LessonFile::load("/nonexistent/lesson.json", error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}

TEST(LessonFileTest, SampleLessonHasATeacherAnAssistantAndTwoStudentsInOneMeeting)
{
    // The sample lesson is found from the build's resource directory: its parent, then
    // tools/lesson-service.
    auto path = std::filesystem::path(BUILD_RESOURCES_DIR).parent_path() / "tools/lesson-service/sample-lesson.json";
    std::string error;
    auto lesson = LessonFile::load(path, error);
    ASSERT_TRUE(lesson) << error;
    std::map<std::string, std::string> roleOfCode;
    // Every code must lead to meeting 9001, and that meeting must exist in the file.
    for (const auto& [code, login] : lesson->codes) {
        roleOfCode[code] = login["user_type"];
        EXPECT_EQ(login["meeting_id"], "9001");
        std::string meeting = login["meeting_id"];
        EXPECT_TRUE(lesson->meetings.count(meeting));
    }
    // Four codes: one of type "1", one of type "3" and two of type "0", matching the four users
    // listed in meeting 9001.
    EXPECT_EQ(roleOfCode, (std::map<std::string, std::string> {
                              { "731001", "1" }, { "731003", "3" }, { "731010", "0" }, { "731011", "0" } }));
    EXPECT_EQ(lesson->meetings.at("9001")["user_list"].size(), 4u);
}

TEST(RequestLogTest, SecretsInRequestBodiesAreRedactedAtAnyDepth)
{
    // The "token" nested inside an array's object must be redacted too, not only top-level fields;
    // "ver" stays readable.
    std::string line = lessonservice::requestLineForLog("User/loginCode",
        R"({"code":"731010","token":"tok-abcdefghijkl","ver":"1.0","inner":[{"token":"deep-secret-value"}]})");
    EXPECT_EQ(line.find("731010"), std::string::npos) << line;
    EXPECT_EQ(line.find("tok-abcdefghijkl"), std::string::npos) << line;
    EXPECT_EQ(line.find("deep-secret-value"), std::string::npos) << line;
    EXPECT_NE(line.find("POST User/loginCode"), std::string::npos);
    EXPECT_NE(line.find("\"ver\":\"1.0\""), std::string::npos) << line;
    // A form-encoded body keeps its layout. Only the code's value is redacted and "ver=1" is kept.
    EXPECT_EQ(lessonservice::requestLineForLog("x", "code=731010&ver=1"), "POST x code=<redacted>&ver=1");
    // A body that is neither JSON nor form-encoded is logged only by its size: "code 731010" is 11
    // bytes.
    EXPECT_EQ(lessonservice::requestLineForLog("x", "code 731010"), "POST x <11 bytes, not JSON>");
}


// While one participant's access waits on the media server, everyone else is
// still answered: the answer comes while that access is still running.
TEST_F(LessonServiceTest, AnotherCallerIsAnsweredWhileAnAccessWaitsOnTheMediaServer)
{
    // Every call the access makes waits until the test lets it go.
    lessontest::StandInAdminApi admin([](const std::string&) { return true; });
    // The access is pointed at the admin object's URL, so its call to the media server blocks
    // there.
    lessonservice::MediaRooms::Settings settings;
    settings.adminUrl = admin.url();
    settings.adminSecret = "admin-secret";
    settings.roomAdminKey = "room-key";
    m_service->setMediaRooms(std::make_shared<lessonservice::MediaRooms>(settings));
    std::atomic<bool> accessAnswered { false };
    // The access runs on its own thread, so the test can keep calling while it blocks. Its
    // 120-second read timeout outlasts the hold.
    std::thread access([&] {
        httplib::Client client("127.0.0.1", m_service->port());
        client.set_read_timeout(120);
        client.Post("/api/Meeting/userAccess", accessBody("700", "12"), "application/json");
        accessAnswered = true;
    });
    // The other calls must start only once the access is known to be blocked; otherwise the check
    // proves nothing.
    ASSERT_TRUE(admin.waitUntilHolding()) << "the access never reached the media server";
    struct Case {
        const char* path;
        const char* body;
    } cases[] = {
        { "Init/getPCConfig", "{}" },
        { "User/loginCode", R"({"code": "5001"})" },
        { "Log/agoraLog", R"({"action": "enter"})" },
    };
    for (const auto& c : cases) {
        auto [status, answer] = post(c.path, c.body);
        EXPECT_EQ(answer["code"], 0) << c.path;
        // Each of the other answers must arrive while the access is still unanswered.
        EXPECT_FALSE(accessAnswered) << c.path << " was answered only after the access had given up";
    }
    // release() must come before join(), because the access thread stays blocked until then and
    // join() would never return.
    admin.release();
    access.join();
}

// Wrong lesson codes are judged by the service's own clock: with it standing
// still, only the free tries are judged however many are sent, the right code
// waits with them, and it is judged on the second the wait ends.
TEST_F(LessonServiceTest, WrongCodesMakeTheSourceWaitByTheServicesClock)
{
    // Trace with the clock standing still: of 40 wrong guesses, only kFreeFailures are judged, and
    // the right code is refused too. At +1 s the wrong "9999" is judged, which doubles the wait so
    // it ends at +3 s. At +2 s the right code is still refused; at +3 s it logs in.
    std::atomic<std::int64_t> now { 1700000000 };
    m_service->setClock([&now] { return now.load(); });
    auto judged = [&](const std::string& code) {
        auto [status, answer] = post("User/loginCode", Json { { "code", code } }.dump());
        return answer.value("msg", "").find("Too many") == std::string::npos;
    };
    int judgedTries = 0;
    for (int guess = 0; guess < 40; ++guess)
        judgedTries += judged(std::to_string(9000 + guess)) ? 1 : 0;
    EXPECT_EQ(judgedTries, lessonservice::LoginAttempts::kFreeFailures);
    EXPECT_FALSE(judged("5001")) << "the right code waits too";
    now += 1;
    EXPECT_TRUE(judged("9999")) << "judged on the second the wait ends";
    now += 1;
    EXPECT_FALSE(judged("5001")) << "a second before the doubled wait ends";
    now += 1;
    auto [status, answer] = post("User/loginCode", R"({"code": "5001"})");
    EXPECT_EQ(answer["code"], 0) << answer.dump();
    // The clock reads the local `now` by reference, so it is cleared before that variable goes
    // away.
    m_service->setClock(nullptr);
}

// The service's log takes a bounded share of a flood of calls that need no
// token, and says how many it left out.
TEST_F(LessonServiceTest, AFloodOfLogCallsFillsTheLogOnlyByItsBudget)
{
    std::mutex linesMutex;
    std::vector<std::string> lines;
    m_service->setRequestLog([&](const std::string& line) {
        std::lock_guard lock(linesMutex);
        lines.push_back(line);
    });
    std::atomic<std::int64_t> now { 1700000000 };
    m_service->setClock([&now] { return now.load(); });
    constexpr int kCalls = 300;
    // All 300 calls fall in one second of the fixed clock, so they share a single burst budget.
    for (int i = 0; i < kCalls; ++i)
        EXPECT_EQ(post("Log/agoraLog", R"({"action": "enter", "n": )" + std::to_string(i) + "}").second["code"], 0);
    // Moving to the next second renews the budget, so the "leave" call is logged. Before it comes
    // one line counting the lines that were left out.
    now += 1;
    post("Log/agoraLog", R"({"action": "leave"})");
    m_service->setRequestLog(nullptr);
    m_service->setClock(nullptr);
    // Expected lines are kLineBurst plus two: the summary line and the "leave" line. Example: with
    // 300 calls, 300 - kLineBurst are counted as dropped and reported as "... more lines".
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(lessonservice::LogBudget::kLineBurst + 2));
    EXPECT_EQ(m_service->droppedLogLines(), kCalls - lessonservice::LogBudget::kLineBurst);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find(std::to_string(kCalls - lessonservice::LogBudget::kLineBurst) + " more lines"),
        std::string::npos) << lines[lines.size() - 2];
    EXPECT_NE(lines.back().find("leave"), std::string::npos);
}

// Every login hands out a fresh token; a user keeps a few at once, a newer
// login replaces his oldest, and each stops working when its lifetime ends
// (a second before it still works).
TEST_F(LessonServiceTest, EachLoginHandsOutAFreshTokenThatExpiresOrIsReplaced)
{
    // Trace with lifetime 3600 from T = 1700000000. kTokensPerUser logins at T fill the user's
    // slots, and a login at T+100 replaces the oldest. The last of the first batch works at T+3599
    // and fails at T+3600. The newest token ends at T+3700.
    std::atomic<std::int64_t> now { 1700000000 };
    m_service->setClock([&now] { return now.load(); });
    m_service->setLoginTokenLifetime(3600);
    auto login = [&] {
        auto [status, answer] = post("User/loginCode", R"({"code": "5002"})");
        return answer["data"].value("token", "");
    };
    auto works = [&](const std::string& token) {
        auto [status, answer] = post("Meeting/userAccess", Json { { "meeting_id", "700" }, { "token", token } }.dump());
        return answer["code"] == 0;
    };
    std::vector<std::string> tokens;
    for (std::size_t i = 0; i < lessonservice::LoginTokens::kTokensPerUser; ++i)
        tokens.push_back(login());
    EXPECT_EQ(std::set<std::string>(tokens.begin(), tokens.end()).size(), tokens.size()) << "each login a new token";
    for (const auto& token : tokens) {
        EXPECT_EQ(token.size(), 48u);
        EXPECT_NE(token, "tok-12");
        EXPECT_TRUE(works(token)) << "a user keeps a few tokens at once";
    }
    EXPECT_FALSE(works("tok-12")) << "the lesson file's token is never handed out";
    // loginTokensOf lists the user's tokens in the order they were issued.
    EXPECT_EQ(m_service->loginTokensOf("12"), tokens);

    now += 100;
    auto newest = login();
    EXPECT_FALSE(works(tokens.front())) << "a newer login replaced the oldest";
    EXPECT_TRUE(works(tokens.back()));

    // 3600 - 100 - 1 brings the clock to T+3599, one second before the tokens issued at T expire.
    now += 3600 - 100 - 1;
    EXPECT_TRUE(works(tokens.back())) << "a second before its lifetime ends";
    now += 1;
    EXPECT_FALSE(works(tokens.back())) << "on the second its lifetime ends";
    EXPECT_TRUE(works(newest));
    now += 100;
    EXPECT_FALSE(works(newest));
    // Once every token has expired, nothing is kept for the user.
    EXPECT_TRUE(m_service->loginTokensOf("12").empty());
    m_service->setClock(nullptr);
}

// The login tokens kept in a private file come back to a service started
// again, so that a client left running stays logged in; expired ones stay
// behind, and a file that is not theirs is refused without taking any.
TEST_F(LessonServiceTest, LoginTokensKeptInAFileOutliveAStartAgain)
{
    // The file name carries the process id so that parallel runs do not share a file. Any leftover
    // file is removed first.
    auto file = std::filesystem::temp_directory_path() / ("login-tokens-" + std::to_string(::getpid()));
    std::filesystem::remove(file);
    std::string error;
    ASSERT_TRUE(m_service->keepLoginTokensIn(file, error)) << error;
    // With the fixture's clock fixed at T, "12"'s token lasts until T+3600 and "11"'s only until
    // T+1.
    m_service->setLoginTokenLifetime(3600);
    auto kept = m_service->issueLoginToken("12");
    m_service->setLoginTokenLifetime(1);
    auto shortLived = m_service->issueLoginToken("11");
    // Only the owner's read and write bits may be set on the token file.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    auto lesson = LessonFile::parse(lessonText, error);
    ASSERT_TRUE(lesson) << error;
    LessonService again(*lesson);
    // This service's clock reads T+2, past "11"'s expiry but well inside "12"'s lifetime.
    again.setClock([] { return std::int64_t { 1700000000 } + 2; });
    ASSERT_TRUE(again.keepLoginTokensIn(file, error)) << error;
    EXPECT_EQ(again.loginTokensOf("12"), std::vector<std::string> { kept });
    EXPECT_TRUE(again.loginTokensOf("11").empty()) << shortLived << " outlived its lifetime";

    // Each text is refused: not an object, an entry that is not an object, a numeric user, text
    // that is not JSON, a "started" array holding a number, and a "started" that is a string
    // rather than an array.
    for (const char* bad : { "[]", "{\"x\": 1}", "{\"t\": {\"user\": 12, \"expires_at\": 1}}", "not json",
             "{\"t\": {\"user\": \"12\", \"expires_at\": 1800000000, \"started\": [700]}}",
             "{\"t\": {\"user\": \"12\", \"expires_at\": 1800000000, \"started\": \"700\"}}" }) {
        std::ofstream(file) << bad;
        LessonService other(*lesson);
        // A refused file gives the service no tokens at all, not even the entries that could be
        // read.
        EXPECT_FALSE(other.keepLoginTokensIn(file, error)) << bad;
        EXPECT_TRUE(other.loginTokensOf("12").empty()) << bad;
    }
    std::filesystem::remove(file);
}

} // namespace
