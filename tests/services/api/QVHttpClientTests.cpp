/*
 * Exercises QVHttpClient against the fixture's local lesson service and checks what each request
 * leaves behind: the service's recorded requests, the shown messages, the stored account values
 * and the log. Asynchronous requests go through send or sendToCanned, which start one request,
 * record whichever callback runs into an Outcome and wait with waitUntil until one has run. The
 * synchronous start-up request goes through sendSynchronously, which needs no waiting. A canned
 * answer is filed under a path with setCannedAnswer before the request to that path, and the
 * table-driven tests reset the state they read at the start of every case.
 */
#include "tests/services/api/ApiTestFixture.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "services/account/QVAccount.h"
#include "services/api/models/QVClassDataModel.h"
#include "services/api/models/QVLoginDataModel.h"
#include "tests/platform/net/SilentServer.h"
#include "tests/support/SecretFieldCases.h"

using namespace apitest;
using platform::HttpError;
using platform::Json;

namespace {

// What one asynchronous request ended with.
struct Outcome {
    // Set by whichever callback runs first; send waits on this flag.
    bool finished { false };
    // True whenever the success callback ran, even when it got no model.
    bool succeeded { false };
    std::optional<QVLoginDataModel> model;
    std::optional<HttpError> error;
};

class HttpClientTest : public ApiFixture {
protected:
    // Starts a POST decoded as QVLoginDataModel and returns once a callback has run. If none runs
    // within waitUntil's bound, the EXPECT fails and the returned outcome still has finished
    // false. The EXPECT_FALSE in each callback catches a request that calls back twice or calls
    // both callbacks.
    Outcome send(const std::string& url, std::optional<Json> parameters = std::nullopt)
    {
        Outcome outcome;
        QVHttpClient::sharedInstance()->initWithUrl<QVLoginDataModel>(
            url, std::move(parameters), QVRequestMethod::Post,
            [&](std::optional<QVLoginDataModel> model) {
                EXPECT_FALSE(outcome.finished) << "exactly one callback";
                outcome = { true, true, std::move(model), std::nullopt };
            },
            [&](const std::optional<HttpError>& error) {
                EXPECT_FALSE(outcome.finished) << "exactly one callback";
                outcome = { true, false, std::nullopt, error };
            });
        EXPECT_TRUE(waitUntil([&] { return outcome.finished; }));
        return outcome;
    }

    // Files the status and body under the path before sending, so the service returns exactly
    // those. For example, sendToCanned(500, "{\"code\": 0}") fails on the status even though the
    // envelope reports success.
    Outcome sendToCanned(int status, const std::string& body)
    {
        service().setCannedAnswer("Test/envelope", { status, body });
        return send(LessonServiceAddress::urlForPath("Test/envelope"));
    }
};

TEST_F(HttpClientTest, EveryBodyCarriesTheFixedKeysOverTheCallsOwn)
{
    // storedToken is what is saved before the call (nullopt saves nothing); sentToken is what the
    // body must carry as "token".
    struct Case {
        const char* name;
        std::optional<std::string> storedToken;
        const char* sentToken;
    } cases[] = {
        { "never logged in", std::nullopt, "" },
        { "blanked", "", "" },
        { "stored null", "<null>", "" },
        { "logged in", "tok-1", "tok-1" },
    };
    // Order matters here: the first case saves nothing and relies on no token being stored yet, so
    // moved after "logged in" it would still see tok-1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.storedToken)
            QVAccount::saveToken(c.storedToken);
        // Cleared for each case so onlyBodyFor finds this case's single request to the path.
        service().clearRequests();
        // The call's own "token", "app" and "business" are expected to be overwritten by the fixed
        // values, "code" passes through untouched, and "ver" and "lan" are added.
        send(LessonServiceAddress::urlForPath("Log/agoraLog"),
            Json { { "code", "5001" }, { "token", "mine" }, { "app", "ios" }, { "business", 1 } });
        Json body = onlyBodyFor("Log/agoraLog");
        // The stored text "<null>" is sent as an empty token, the same as a blank or absent one.
        EXPECT_EQ(body, (Json { { "code", "5001" }, { "ver", platform::Bundle::main().shortVersion() },
                            { "app", "mac" }, { "lan", "us" }, { "business", "quorivale" }, { "token", c.sentToken } }));
    }
    // The last recorded request belongs to the "logged in" case.
    auto raw = service().requests().back();
    EXPECT_EQ(raw.contentType, "application/json");
    EXPECT_EQ(raw.body.find('\n'), std::string::npos) << "asynchronous bodies are compact";
}

TEST_F(HttpClientTest, EachEnvelopeEndsTheWayTheFailureTableSays)
{
    struct Case {
        const char* name;
        int status;
        const char* body;
        // Which callback ran, not whether the envelope reported success.
        bool succeeded;
        bool hasModel;
        const char* shownText; // nullptr: nothing shown
        bool loginBlanked;
    } cases[] = {
        { "code as text 0", 200, R"({"code": "0", "data": {"token": "t"}})", true, true, nullptr, false },
        { "no code at all", 200, R"({"data": {"token": "t"}})", true, true, nullptr, false },
        { "success without data", 200, R"({"code": 0})", true, false, nullptr, false },
        { "success with null data", 200, R"({"code": 0, "data": null})", true, false, nullptr, false },
        { "error without msg", 200, R"({"code": 5})", false, false, unknownReason, false },
        { "error with a msg that is no text", 200, R"({"code": 5, "msg": 12})", false, false, unknownReason, false },
        { "error 3 with msg", 200, R"({"code": 3, "msg": "The lesson is over."})", false, false, "The lesson is over.", false },
        { "error as text", 200, R"({"code": "9", "msg": "No."})", false, false, "No.", false },
        { "code 2 logs out", 200, R"({"code": 2, "msg": "Token expired"})", false, false, nullptr, true },
        { "code 8 logs out", 200, R"({"code": 8, "msg": "Signed in elsewhere"})", false, false, nullptr, true },
        { "empty answer", 200, "", true, false, unknownReason, false },
        { "not JSON", 200, "<html>", true, false, unknownReason, false },
        { "JSON null", 200, "null", true, false, unknownReason, false },
        { "JSON list", 200, "[1]", true, false, unknownReason, false },
        { "status 500", 500, R"({"code": 0})", false, false,
            "Request failed: the server answered with status 500.", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restored for every case so that a case that blanks the login (code 2 or 8) does not
        // leave an empty token for the next one.
        QVAccount::saveToken("tok-1");
        QVAccount::saveLatestLoginAccount("5001");
        clearShown();
        Outcome outcome = sendToCanned(c.status, c.body);
        // With status 200, an unreadable answer (empty, not JSON, JSON null or a list) still
        // reaches the success callback, only with no model, while unknownReason is shown.
        EXPECT_EQ(outcome.succeeded, c.succeeded);
        EXPECT_EQ(outcome.model.has_value(), c.hasModel);
        if (c.shownText) {
            ASSERT_EQ(shown().size(), 1u);
            EXPECT_EQ(shown()[0].first, c.shownText);
            // Every failure text in this table is shown with 3 as its second value.
            EXPECT_EQ(shown()[0].second, 3);
        } else {
            EXPECT_TRUE(shown().empty());
        }
        // Only codes 2 and 8 blank the token, and they show nothing. Other error codes show msg
        // when it is text and unknownReason otherwise.
        EXPECT_EQ(QVAccount::getToken(), c.loginBlanked ? "" : "tok-1");
        EXPECT_EQ(QVAccount::getLatestLoginAccount(), "5001") << "the last lesson code always stays";
        if (!c.succeeded) {
            // A 200 answer with an error code calls the failure callback with no error. Status 500
            // fails with one even though its body reports success.
            EXPECT_EQ(outcome.error.has_value(), c.status != 200) << "only transport failures carry an error";
        }
    }
}

TEST_F(HttpClientTest, TransportFailuresShowTheirDescriptionAndHandTheErrorOn)
{
    // One listener that never answers and one port that refuses connections, giving one transport
    // failure each.
    testsupport::SilentServer silent;
    testsupport::RefusingPort refusing;
    // A short request timeout, so the silent case ends after 0.3 seconds.
    QVRequestModel::sharedInstance()->setTimeoutInterval(0.3);
    struct Case {
        std::string url;
        HttpError::Kind kind;
        const char* shownText;
    } cases[] = {
        { silent.url("api/User/loginCode"), HttpError::Kind::TimedOut, "The request timed out." },
        { refusing.url("api/User/loginCode"),
            HttpError::Kind::CannotConnect, "Could not connect to the server." },
    };
    for (const auto& c : cases) {
        clearShown();
        Outcome outcome = send(c.url);
        EXPECT_FALSE(outcome.succeeded);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->kind, c.kind);
        ASSERT_EQ(shown().size(), 1u);
        // The error's description is shown with 3.0, matching the envelope failures.
        EXPECT_EQ(shown()[0], std::make_pair(std::string(c.shownText), 3.0));
    }
}

TEST_F(HttpClientTest, CancellingEndsARequestThatWouldWaitForTheFullTimeout)
{
    testsupport::SilentServer silent;
    Outcome outcome;
    // The silent server never answers, so within waitUntil's bound only the cancel can end this
    // request.
    QVHttpClient::sharedInstance()->initWithUrl<QVLoginDataModel>(
        silent.url(), std::nullopt, QVRequestMethod::Post, [&](auto) { outcome.finished = outcome.succeeded = true; },
        [&](const std::optional<HttpError>& error) { outcome = { true, false, std::nullopt, error }; });
    // Called right after the start, while the request is still in flight.
    QVHttpClient::sharedInstance()->cancleAllHttpRequestOperations();
    ASSERT_TRUE(waitUntil([&] { return outcome.finished; }));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->kind, HttpError::Kind::Cancelled);
}

TEST_F(HttpClientTest, OnlyALessonAccessAnswerStoresTheEnvelopeTimeAsJoinTime)
{
    // The lesson service answers a meeting's participants only.
    QVAccount::saveToken(service().issueLoginToken("4000000000"));
    auto client = QVHttpClient::sharedInstance();
    bool done = false;
    // Both callbacks set done, so the test goes on however the request ends. Decoded as
    // QVLoginDataModel, no join time is stored.
    client->initWithUrl<QVLoginDataModel>(LessonServiceAddress::urlForPath("Meeting/userAccess"),
        Json { { "meeting_id", "700" } }, QVRequestMethod::Post, [&](auto) { done = true; }, [&](auto) { done = true; });
    waitFor(done);
    EXPECT_EQ(QVAccount::getUserJoinClassTime(), std::nullopt);

    done = false;
    // Same path and parameters, but decoded as QVClassDataModel. Only this decoding stores the
    // answer's time, as decimal text equal to serviceTime.
    client->initWithUrl<QVClassDataModel>(LessonServiceAddress::urlForPath("Meeting/userAccess"),
        Json { { "meeting_id", "700" } }, QVRequestMethod::Post, [&](auto) { done = true; }, [&](auto) { done = true; });
    waitFor(done);
    EXPECT_EQ(QVAccount::getUserJoinClassTime(), std::to_string(serviceTime));
}

TEST_F(HttpClientTest, SuccessMessageCallbackRunsOnceAndAnyFailureDropsIt)
{
    auto client = QVHttpClient::sharedInstance();
    std::vector<std::string> messages;
    // One-shot registration: "Welcome" uses it up, so "Again" is never delivered.
    client->didSuccessMsg([&](const std::string& msg) { messages.push_back(msg); });
    sendToCanned(200, R"({"code": 0, "msg": "Welcome"})");
    sendToCanned(200, R"({"code": 0, "msg": "Again"})");
    EXPECT_EQ(messages, std::vector<std::string> { "Welcome" });

    // An error code, a transport failure and an answer that is no JSON each
    // drop the waiting callback without calling it.
    for (auto [status, body] : { std::pair { 200, R"({"code": 4})" }, std::pair { 500, R"({"code": 0, "msg": "No"})" },
             std::pair { 200, "<html>" } }) {
        SCOPED_TRACE(body);
        // Registered again before each failing kind. The success sent afterwards must then find no
        // callback waiting.
        client->didSuccessMsg([&](const std::string& msg) { messages.push_back(msg); });
        sendToCanned(status, body);
        sendToCanned(200, R"({"code": 0, "msg": "Later"})");
        EXPECT_EQ(messages, std::vector<std::string> { "Welcome" });
    }
}

TEST_F(HttpClientTest, AnAnswerNestedBeyondAnyLessonAnswerIsNoJson)
{
    // Some 40 KB of nested lists: enough to overflow the stack of anything
    // that walks the parsed answer.
    std::string deep = R"({"code": 0, "data": )" + std::string(20000, '[') + std::string(20000, ']') + "}";
    clearShown();
    Outcome outcome = sendToCanned(200, deep);
    // Handled like the "not JSON" row: the success callback runs without a model, and
    // unknownReason is shown once.
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_FALSE(outcome.model);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].first, unknownReason);
}

TEST_F(HttpClientTest, TheLoggedAnswerHidesEverySecret)
{
    // A login token for user 11, so the service accepts the two requests that follow.
    QVAccount::saveToken(service().issueLoginToken("11"));
    bool done = false;
    auto client = QVHttpClient::sharedInstance();
    // This request sends the lesson code 5001, which must not reach the log. The meeting request
    // that follows answers with lesson-700, which must.
    client->initWithUrl<QVLoginDataModel>(LessonServiceAddress::urlForPath("User/loginCode"),
        Json { { "code", "5001" } }, QVRequestMethod::Post, [&](auto) { done = true; }, [&](auto) { done = true; });
    waitFor(done);
    done = false;
    client->initWithUrl<QVClassDataModel>(LessonServiceAddress::urlForPath("Meeting/userAccess"),
        Json { { "meeting_id", "700" } }, QVRequestMethod::Post, [&](auto) { done = true; }, [&](auto) { done = true; });
    waitFor(done);
    service().setCannedAnswer("Test/envelope", { 200, R"({"code": 0, "token": "secret-new-token"})" });
    // The canned envelope carries a token at its top level, outside data.
    sendToCanned(200, R"({"code": 0, "token": "secret-new-token"})");

    std::string logged = log().joined();
    EXPECT_NE(logged.find("lesson-700"), std::string::npos) << "the answer is logged";
    EXPECT_EQ(logged.find("secret-"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("5001"), std::string::npos) << "the lesson code is not logged";
    // Checks every token the service issued for user 11, not only the one saved above.
    for (const auto& token : service().loginTokensOf("11"))
        EXPECT_EQ(logged.find(token), std::string::npos) << "a login token is not logged";
}

// One rule for every field of the answer and of the address's query: a
// name carrying token, secret, key, password or code hides its value.
TEST_F(HttpClientTest, TheLogHidesTheValueOfEveryFieldNamedForASecret)
{
    Json answer { { "code", 0 }, { "data", Json::object() } };
    std::string query;
    for (const auto& field : testsupport::kSecretFieldCases) {
        answer["data"][field.name] = std::string("answered-") + field.name;
        // For field names a and b the query becomes "?a=asked-a&b=asked-b": the first pair starts
        // with "?", every later pair with "&".
        query += (query.empty() ? "?" : "&") + std::string(field.name) + "=asked-" + field.name;
    }
    service().setCannedAnswer("Test/envelope", { 200, answer.dump() });
    send(LessonServiceAddress::urlForPath("Test/envelope") + query);

    std::string logged = log().joined();
    for (const auto& field : testsupport::kSecretFieldCases) {
        for (std::string where : { "answered-", "asked-" }) {
            bool shown = logged.find(where + field.name) != std::string::npos;
            // A value must appear in the log exactly when its field is not marked secret, both in
            // the answer and in the logged address.
            EXPECT_EQ(shown, !field.secret) << where << field.name << "\n" << logged;
        }
    }
}

// The answer's numeric status is what tells success from failure in the
// log, so it stays readable; a lesson code in the answer's data does not.
TEST_F(HttpClientTest, TheLoggedAnswerShowsItsStatus)
{
    sendToCanned(200, R"({"code": 0, "msg": "fine"})");
    sendToCanned(200, R"({"code": 3, "msg": "refused", "data": {"code": "731010", "lesson": {"code": 731011}}})");
    std::string logged = log().joined();
    // The compact form without a space shows the top-level code is logged as JSON.
    EXPECT_NE(logged.find(R"("code":0)"), std::string::npos) << logged;
    EXPECT_NE(logged.find(R"("code":3)"), std::string::npos) << logged;
    // "73101" is a prefix of both the text "731010" and the number 731011, so one search shows
    // that neither nested code was logged.
    EXPECT_EQ(logged.find("73101"), std::string::npos) << logged;
}

// --- the synchronous start-up request

struct SyncOutcome {
    // Set by the synchronous callbacks; both flags false means neither callback ran.
    bool succeeded { false };
    bool failed { false };
    std::optional<QVLoginDataModel> model;
};

// Makes the synchronous request and returns its flags without waiting. Both callbacks must already
// have run on the calling thread by the time synRequestWithUrl returns. The failure callback is
// expected to receive no HttpError.
SyncOutcome sendSynchronously(const std::string& url)
{
    SyncOutcome outcome;
    QVHttpClient::sharedInstance()->synRequestWithUrl<QVLoginDataModel>(
        url,
        [&](std::optional<QVLoginDataModel> model) {
            EXPECT_TRUE(platform::RunLoop::main().isMainThread()) << "callbacks run on the calling thread";
            outcome.succeeded = true;
            outcome.model = std::move(model);
        },
        [&](const std::optional<HttpError>& error) {
            EXPECT_FALSE(error) << "the synchronous failure carries no error";
            outcome.failed = true;
        });
    return outcome;
}

TEST_F(HttpClientTest, SynchronousRequestTakesAnyAnswerAndSendsThePrettyFixedKeys)
{
    QVAccount::saveToken("tok-9");
    struct Case {
        const char* name;
        int status;
        const char* body;
        bool hasModel;
    } cases[] = {
        { "an error code is not looked at", 200, R"({"code": 1, "msg": "x", "data": {"token": "t"}})", true },
        { "neither is the status", 500, R"({"data": {"token": "t"}})", true },
        { "no data", 200, R"({"code": 0})", false },
        { "not JSON", 200, "oops", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service().setCannedAnswer("Init/getPCConfig", { c.status, c.body });
        // The callbacks have run by the time the call returns.
        SyncOutcome outcome = sendSynchronously(LessonServiceAddress::urlForPath("Init/getPCConfig"));
        // Every case reaches the success callback, including status 500 and error code 1. A model
        // is present when the answer has data and absent when the body lacks data or is not JSON.
        EXPECT_TRUE(outcome.succeeded);
        EXPECT_FALSE(outcome.failed);
        EXPECT_EQ(outcome.model.has_value(), c.hasModel);
        if (c.hasModel) {
            EXPECT_EQ(outcome.model->token, "t");
        }
    }
    EXPECT_TRUE(shown().empty()) << "the synchronous request shows nothing";
    // front() is the first case's request, sent while tok-9 was stored.
    auto raw = service().requests().front();
    // Unlike the asynchronous body, this one contains newlines. Its parsed keys are only the fixed
    // ones; no "code" is added.
    EXPECT_NE(raw.body.find('\n'), std::string::npos) << "written pretty-printed";
    EXPECT_EQ(Json::parse(raw.body),
        (Json { { "ver", platform::Bundle::main().shortVersion() }, { "app", "mac" }, { "lan", "us" },
            { "business", "quorivale" }, { "token", "tok-9" } }));
    EXPECT_EQ(raw.contentType, "application/json");
}

TEST_F(HttpClientTest, SynchronousRequestToAServerThatNeverAnswersEndsAtItsTimeout)
{
    testsupport::SilentServer silent;
    // The real bound is 10 seconds; the same path with a short one.
    EXPECT_EQ(QVHttpClient::sharedInstance()->synchronousTimeout(), testsupport::kLocalServiceAnswerBound) << "set by the fixture";
    // Shortened so that the call to the never-answering server ends after 0.3 seconds.
    QVHttpClient::sharedInstance()->setSynchronousTimeout(0.3);
    SyncOutcome outcome = sendSynchronously(silent.url("api/Init/getPCConfig"));
    // The timeout ends in the failure callback, leaves both expected log lines and shows nothing.
    EXPECT_TRUE(outcome.failed);
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_TRUE(log().contains("数据加载完成！"));
    EXPECT_TRUE(log().contains("失败了"));
    EXPECT_TRUE(shown().empty());
}

} // namespace
