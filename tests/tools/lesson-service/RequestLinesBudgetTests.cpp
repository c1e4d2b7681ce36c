// Every line a participant's requests cause, his refusals included, counts
// against his source's log budget: a banned student's flood of lesson
// accesses, or a burst of accesses beyond those of his that may wait, fills
// the service's log only by that budget, says how much it left out, and
// leaves other sources' lines in the log.
#include "tests/support/Eventually.h"
#include "tests/support/net/LoopbackConnection.h"
#include "tests/tools/lesson-service/StandInAdminApi.h"
#include "tools/lesson-service/LessonService.h"
#include "tools/lesson-service/LogBudget.h"
#include "tools/lesson-service/MediaRooms.h"
#include "tools/lesson-service/UserTurns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

using lessonservice::Json;
using lessonservice::LessonService;
using lessonservice::LogBudget;
using lessonservice::MediaRooms;

// Named: the test sources are compiled together, and their helpers share names.
namespace requestlinesbudget {

constexpr const char* kLesson = R"({
    "codes": {"5001": {"user_id": "11", "user_type": "1", "meeting_id": "700"},
              "5002": {"user_id": "12", "user_type": "0", "meeting_id": "700"}},
    "meetings": {"700": {"channel_name": "c700", "channel_key": "key-700", "teacher_id": "11", "student_id": "12",
                         "user_list": [{"uid": "11"}, {"uid": "12"}]}}
})";

using testsupport::eventually;

// The lesson service with its media rooms on a stand-in media server, its
// clock standing still until a test moves it, and the lines of its log (its
// request lines and what it writes on stderr) collected.
class RequestLinesBudgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaRooms::Settings settings;
        settings.adminUrl = m_admin.url();
        settings.adminSecret = "admin-secret";
        settings.roomAdminKey = "room-key";
        // A call the stand-in holds waits for the test, however slow the machine.
        settings.adminCallSeconds = 600;
        m_rooms = std::make_shared<MediaRooms>(settings);
        std::string error;
        auto lesson = lessonservice::LessonFile::parse(kLesson, error);
        ASSERT_TRUE(lesson) << error;
        m_service = std::make_unique<LessonService>(*lesson);
        m_service->setClock([this] { return m_now.load(); });
        m_service->setMediaRooms(m_rooms);
        m_service->setRequestLog([this](const std::string& line) {
            std::lock_guard lock(m_linesMutex);
            m_lines.push_back(line);
        });
        ASSERT_TRUE(m_service->start(0));
    }
    void TearDown() override
    {
        m_admin.release();
        m_service->stop();
    }

    // A lesson API call from the loopback address `source`: the answer.
    Json postFrom(const std::string& source, const std::string& path, const std::string& body)
    {
        auto answer = testsupport::postFromLoopbackAddress(source, m_service->port(), path, body);
        return answer.empty() ? Json() : Json::parse(answer, nullptr, false);
    }
    // A lesson access of the login `login`; naming `mediaToken`, a running
    // program's (a renewal).
    static std::string accessBody(const std::string& login, std::optional<std::string> mediaToken = std::nullopt)
    {
        Json body { { "meeting_id", "700" }, { "token", login } };
        if (mediaToken)
            body["sfu_token"] = *mediaToken;
        return body.dump();
    }

    // Starts collecting the log's lines afresh.
    void collectLog()
    {
        {
            std::lock_guard lock(m_linesMutex);
            m_lines.clear();
        }
        testing::internal::CaptureStderr();
    }
    // The lines logged since collectLog(), the request log's and stderr's.
    std::vector<std::string> collected()
    {
        std::istringstream written(testing::internal::GetCapturedStderr());
        std::lock_guard lock(m_linesMutex);
        auto lines = m_lines;
        for (std::string line; std::getline(written, line);)
            lines.push_back(line);
        return lines;
    }
    static bool hasLineWith(const std::vector<std::string>& lines, const std::string& text)
    {
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::atomic<std::int64_t> m_now { 1700000000 };
    std::atomic<bool> m_holdMediaCalls { false };
    // Holds every call while m_holdMediaCalls, until released.
    lessontest::StandInAdminApi m_admin { [this](const std::string&) { return m_holdMediaCalls.load(); } };
    std::shared_ptr<MediaRooms> m_rooms;
    std::unique_ptr<LessonService> m_service;
    std::mutex m_linesMutex;
    std::vector<std::string> m_lines;
};

// A student the media watch caught sends 500 lesson accesses from one
// address, some of them renewals, as fast as the service answers: each is
// refused its media, and the request lines and refusals together fill the
// log only by his address's budget, while a classmate's address is still
// logged. The next second tells how many of his lines were left out.
TEST_F(RequestLinesBudgetTest, ABannedStudentsFloodOfAccessesFillsTheLogOnlyByTheBudgetOfHisAddress)
{
    std::string login = m_service->issueLoginToken("12");
    auto first = postFrom("127.0.0.1", "Meeting/userAccess", accessBody(login)).value("data", Json::object());
    std::string token = first.value("sfu_token", "");
    ASSERT_FALSE(token.empty()) << first.dump();
    // His token publishing as his teacher: the watch catches him.
    m_admin.addSession(1, { { 11, token, first.value("sfu_room", ""), "11" } });
    m_rooms->watchOnce(m_now);
    ASSERT_GT(m_rooms->bannedUntil("12"), m_now.load());

    const std::string his = "127.0.0.7";
    constexpr int kSenders = 4;
    constexpr int kEach = 125;
    collectLog();
    std::vector<std::future<int>> senders;
    for (int sender = 0; sender < kSenders; ++sender)
        senders.push_back(std::async(std::launch::async, [&] {
            int wrong = 0;
            for (int i = 0; i < kEach; ++i) {
                bool renewal = i % 5 == 0;
                auto answer = postFrom(his, "Meeting/userAccess", accessBody(login, renewal ? std::optional(token) : std::nullopt));
                // A renewal is refused; a fresh access goes on without its media.
                wrong += renewal ? answer.value("code", -1) != lessonservice::LessonAnswers::mediaUnavailableCode
                                 : !answer.value("data", Json::object()).contains("sfu_error");
            }
            return wrong;
        }));
    for (auto& sender : senders)
        EXPECT_EQ(sender.get(), 0) << "answers other than a refusal of his media";
    auto flood = collected();
    EXPECT_LE(flood.size(), static_cast<std::size_t>(LogBudget::kLineBurst))
        << flood.size() << " lines logged for " << kSenders * kEach << " requests from one address in one second";
    EXPECT_TRUE(hasLineWith(flood, "no media access for 12: held back")) << "his refusals are not logged at all";

    collectLog();
    postFrom("127.0.0.8", "Log/agoraLog", R"({"action": "from a classmate's address"})");
    EXPECT_TRUE(hasLineWith(collected(), "from a classmate's address")) << "another address's line was left out";

    // Each request made its line and its refusal's.
    m_now += 1;
    collectLog();
    postFrom(his, "Meeting/userAccess", accessBody(login));
    auto next = collected();
    auto leftOut = std::to_string(2 * kSenders * kEach - flood.size()) + " more lines from " + his
        + " were not logged: too many, too fast";
    EXPECT_TRUE(hasLineWith(next, leftOut)) << "no line says: " << leftOut << "\n" << testing::PrintToString(next);
    EXPECT_TRUE(hasLineWith(next, "no media access for 12: held back")) << testing::PrintToString(next);
}

// While one access of a student waits on the media server and as many more
// of his as may wait behind it do, a further one is refused at once, and its
// answer says why: his requests under way, not a write that failed. A start
// answers code 5, a running program's request code 3. The refusals count
// against his address's budget like his request lines.
TEST_F(RequestLinesBudgetTest, AccessesBeyondThoseThatMayWaitAreRefusedSayingWhyWithinTheBudget)
{
    std::string login = m_service->issueLoginToken("12");
    const std::string his = "127.0.0.9";
    constexpr int kWaiting = static_cast<int>(lessonservice::UserTurns::kMostWaiting);
    collectLog();
    // His budget is all but spent: what follows from him is refused a line.
    for (int i = 0; i < LogBudget::kLineBurst - 1 - kWaiting; ++i)
        postFrom(his, "Log/agoraLog", R"({"action": "enter"})");
    m_holdMediaCalls = true;
    std::vector<std::future<Json>> underWay;
    underWay.push_back(std::async(std::launch::async, [&] { return postFrom(his, "Meeting/userAccess", accessBody(login)); }));
    ASSERT_TRUE(m_admin.waitUntilHolding());
    for (int i = 0; i < kWaiting; ++i)
        underWay.push_back(std::async(std::launch::async, [&] { return postFrom(his, "Meeting/userAccess", accessBody(login)); }));
    ASSERT_TRUE(eventually([&] { return m_service->accessesWaitingForTheirTurn() == static_cast<std::size_t>(kWaiting); }));

    struct Case {
        const char* what;
        std::optional<std::string> mediaToken;
        int code;
    } cases[] = {
        { "a start", std::nullopt, lessonservice::LessonAnswers::notKeptCode },
        { "a running program's request", std::string(), lessonservice::LessonAnswers::mediaUnavailableCode },
    };
    constexpr int kRefusedEach = 10;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        for (int i = 0; i < kRefusedEach; ++i) {
            auto answer = postFrom(his, "Meeting/userAccess", accessBody(login, row.mediaToken));
            EXPECT_EQ(answer.value("code", -1), row.code) << answer.dump();
            std::string message = answer.value("msg", "");
            EXPECT_NE(message.find("under way"), std::string::npos) << message;
            EXPECT_EQ(message.find("cannot note"), std::string::npos) << message;
        }
    }
    m_admin.release();
    for (auto& access : underWay)
        EXPECT_EQ(access.get().value("code", -1), 0);
    auto lines = collected();
    EXPECT_LE(lines.size(), static_cast<std::size_t>(LogBudget::kLineBurst))
        << lines.size() << " lines logged for " << LogBudget::kLineBurst + 2 * kRefusedEach
        << " requests from one address in one second";

    // Each refusal made its request line and its own.
    m_now += 1;
    collectLog();
    postFrom(his, "Log/agoraLog", R"({"action": "leave"})");
    auto next = collected();
    auto leftOut = std::to_string(2 * 2 * kRefusedEach) + " more lines from " + his;
    EXPECT_TRUE(hasLineWith(next, leftOut)) << "no line says: " << leftOut << "\n" << testing::PrintToString(next);
}

} // namespace requestlinesbudget
