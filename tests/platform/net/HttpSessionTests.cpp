/*
 * Runs HttpSession and HttpTransfer against a local LessonService, a SilentServer that never
 * answers and a RefusingPort that refuses connections. Requests go out either through send, whose
 * completion is handed to the main run loop, or through sendAndWait, which returns the response
 * directly. A response either has an answer, whatever its status, or carries an HttpError. The
 * error's kind tells timeouts, refused connections, bad addresses, oversized bodies and
 * cancellation apart. Cancelling, explicitly or by destroying the session, still completes pending
 * requests.
 */
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpSession.h"
#include "platform/net/HttpTransfer.h"
#include "tests/platform/net/SilentServer.h"
#include "tests/support/ProcessFixture.h"
#include "tools/lesson-service/LessonService.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace platform;

namespace {

class HttpSessionTest : public testsupport::ProcessFixture {
protected:
    void SetUp() override
    {
        ProcessFixture::SetUp();
        std::string error;
        // The lesson file supplies the agoraAppId that getPCConfig answers with, and every request
        // is later built on the started service's baseUrl.
        auto lesson = lessonservice::LessonFile::parse(R"({"config": {"agoraAppId": "app-7"}})", error);
        m_service = std::make_unique<lessonservice::LessonService>(*lesson);
        ASSERT_TRUE(m_service->start(0));
    }

    // Builds a JSON POST to the running service, with path appended as it stands to baseUrl and a
    // five second default timeout.
    HttpRequest post(const std::string& path, std::string body, double timeout = 5) const
    {
        return HttpRequest { m_service->baseUrl() + path, HttpMethod::Post,
            { { "Content-Type", "application/json" } }, std::move(body), timeout };
    }

    // Sends on the worker and runs the main loop until the completion ran.
    HttpResponse sendAsync(HttpSession& session, HttpRequest request)
    {
        std::optional<HttpResponse> result;
        bool onMainThread = false;
        // The completion captures these locals by reference, so this function must not return
        // before it has run; waitUntil below gives it that chance.
        session.send(std::move(request), [&](HttpResponse response) {
            onMainThread = RunLoop::main().isMainThread();
            result = std::move(response);
        });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_TRUE(onMainThread) << "results are handed to the main queue";
        // If the wait ran out, the expectations above fail and a default-constructed response is
        // returned.
        return result.value_or(HttpResponse {});
    }

    std::unique_ptr<lessonservice::LessonService> m_service;
};

TEST_F(HttpSessionTest, AsynchronousPostCarriesBodyAndHeaderAndAnswersOnTheMainThread)
{
    HttpSession session;
    HttpResponse response = sendAsync(session, post("Init/getPCConfig", R"({"app":"mac"})"));
    // error->detail is only streamed when the assertion fails, that is, when the response has no
    // answer.
    ASSERT_TRUE(response.hasAnswer()) << response.error->detail;
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.hasSuccessStatus());
    auto answer = parseJson(response.body);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["data"]["agoraAppId"], "app-7");

    // The service records each request it received, so the body and the Content-Type header can be
    // checked as they arrived.
    auto recorded = m_service->requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].body, R"({"app":"mac"})");
    EXPECT_EQ(recorded[0].contentType, "application/json");
}

TEST_F(HttpSessionTest, AStatusOutsideTwoHundredsIsStillAnAnswerForTheCallerToJudge)
{
    // The canned answer makes the service reply with status 500 and body "oops". The session still
    // reports it as an answer and leaves the judgement to hasSuccessStatus.
    m_service->setCannedAnswer("Init/getPCConfig", { 500, "oops" });
    HttpSession session;
    HttpResponse response = session.sendAndWait(post("Init/getPCConfig", "{}"));
    ASSERT_TRUE(response.hasAnswer());
    EXPECT_EQ(response.status, 500);
    EXPECT_FALSE(response.hasSuccessStatus());
    EXPECT_EQ(response.body, "oops");
    EXPECT_EQ(HttpError::badStatus(500).localizedDescription(),
        "Request failed: the server answered with status 500.");
}

TEST_F(HttpSessionTest, AnAnswerBodyBeyondTheCapIsATransportError)
{
    HttpSession session;
    // A body of exactly kMaxBodyBytes is accepted. One byte more turns the exchange into an Other
    // error with an empty body, checked here on the asynchronous path.
    m_service->setCannedAnswer("Init/getPCConfig", { 200, std::string(HttpTransfer::kMaxBodyBytes, 'x') });
    HttpResponse atTheCap = session.sendAndWait(post("Init/getPCConfig", "{}"));
    ASSERT_TRUE(atTheCap.hasAnswer()) << atTheCap.error->detail;
    EXPECT_EQ(atTheCap.body.size(), HttpTransfer::kMaxBodyBytes);

    m_service->setCannedAnswer("Init/getPCConfig", { 200, std::string(HttpTransfer::kMaxBodyBytes + 1, 'x') });
    HttpResponse beyond = sendAsync(session, post("Init/getPCConfig", "{}"));
    ASSERT_TRUE(beyond.error);
    EXPECT_EQ(beyond.error->kind, HttpError::Kind::Other);
    EXPECT_NE(beyond.error->localizedDescription().find("larger than"), std::string::npos)
        << beyond.error->localizedDescription();
    EXPECT_TRUE(beyond.body.empty());
}

TEST_F(HttpSessionTest, FailuresAreToldApartAndDescribedInTheInterfaceLanguage)
{
    testsupport::SilentServer silent;
    testsupport::RefusingPort refusing;
    // Each case pairs a request with the error kind and the English description it must produce.
    struct Case {
        const char* name;
        std::string url;
        double timeout;
        HttpError::Kind kind;
        const char* description;
    } cases[] = {
        { "no answer in time", silent.url("api/Init/getPCConfig"), 0.3, HttpError::Kind::TimedOut,
            "The request timed out." },
        { "nobody listening", refusing.url(), 5,
            HttpError::Kind::CannotConnect, "Could not connect to the server." },
        { "not a web address", "file:///etc/passwd", 5, HttpError::Kind::BadAddress,
            "The server address is not valid." },
        { "not an address at all", "::nonsense::", 5, HttpError::Kind::BadAddress,
            "The server address is not valid." },
    };
    HttpSession session;
    for (const auto& c : cases) {
        // One session serves every case in turn, so a failure in one case must not spoil the next.
        HttpResponse response = session.sendAndWait({ c.url, HttpMethod::Post, {}, "{}", c.timeout });
        ASSERT_TRUE(response.error) << c.name;
        EXPECT_EQ(response.error->kind, c.kind) << c.name << ": " << response.error->detail;
        EXPECT_EQ(response.error->localizedDescription(), c.description) << c.name;
        EXPECT_TRUE(response.body.empty()) << c.name;
    }
}

// Checks the helper itself. While a RefusingPort lives, another socket cannot bind its port, and
// connecting is refused because nothing listens there.
TEST(RefusingPort, KeepsItsPortFromOtherSocketsWhileItLives)
{
    testsupport::RefusingPort refusing;
    int other = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(refusing.port()));
    EXPECT_NE(::bind(other, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_NE(::connect(other, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // errno is read before close, which could overwrite it.
    EXPECT_EQ(errno, ECONNREFUSED);
    ::close(other);
}

TEST_F(HttpSessionTest, CancellingEndsAnExchangeThatWouldWaitLong)
{
    testsupport::SilentServer silent;
    HttpSession session;
    std::optional<HttpResponse> result;
    // The 120 second timeout is far longer than the wait below, so only cancelAll can produce the
    // result in time.
    session.send({ silent.url(), HttpMethod::Post, {}, "{}", 120 }, [&](HttpResponse response) { result = response; });
    session.cancelAll();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 30));
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->kind, HttpError::Kind::Cancelled);

    // A request sent after the cancel is not affected by it.
    HttpResponse later = session.sendAndWait(post("Log/agoraLog", "{}"));
    EXPECT_TRUE(later.hasAnswer());
}

TEST_F(HttpSessionTest, DestroyingTheSessionCancelsWhatIsStillRunning)
{
    testsupport::SilentServer silent;
    std::optional<HttpResponse> result;
    {
        HttpSession session;
        // result lives outside the block, so the completion that destroying the session brings
        // about still has somewhere to write.
        session.send({ silent.url(), HttpMethod::Post, {}, "{}", 120 }, [&](HttpResponse response) { result = response; });
    }
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 30));
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->kind, HttpError::Kind::Cancelled);
}

} // namespace
