/*
 * Tests QVRequestModel, the layer under QVHttpClient. requestWithPath calls the prepare callback
 * first, sends the given parameters unchanged, hands the raw body to the success callback and
 * turns a non-success status into a BadStatus HttpError. A method code outside the enum sends
 * nothing and calls no callback.
 */
#include "tests/services/api/ApiTestFixture.h"

#include "platform/foundation/BackgroundQueue.h"
#include "platform/foundation/RunLoop.h"

using namespace apitest;
using platform::Json;

namespace {

using RequestModelTest = ApiFixture;

TEST_F(RequestModelTest, PreparesThenSendsTheRawAnswerAndTurnsOtherStatusesIntoFailures)
{
    auto manager = QVRequestModel::sharedInstance();
    std::vector<std::string> events;
    manager->requestWithPath(LessonServiceAddress::urlForPath("Log/agoraLog"), QVRequestMethod::Post,
        Json { { "a", 1 } }, [&] { events.push_back("prepare"); },
        [&](const std::string& body) { events.push_back("success " + Json::parse(body)["msg"].get<std::string>()); },
        [&](const platform::HttpError&) { events.push_back("failure"); });
    // Two events: prepare, then success or failure. The default Log/agoraLog answer has msg
    // "success", which gives "success success".
    ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (std::vector<std::string> { "prepare", "success success" }));
    // Exactly the given parameters, compact, with none of the client's fixed keys.
    EXPECT_EQ(service().requests().back().body, R"({"a":1})");
    EXPECT_TRUE(log().contains("Request path:" + LessonServiceAddress::urlForPath("Log/agoraLog")));

    // A 302 with an empty body fails, and the error carries that status.
    service().setCannedAnswer("Log/agoraLog", { 302, "" });
    std::optional<platform::HttpError> error;
    manager->requestWithPath(LessonServiceAddress::urlForPath("Log/agoraLog"), QVRequestMethod::Post, Json::object(),
        nullptr, [&](const std::string&) { events.push_back("unexpected success"); },
        [&](const platform::HttpError& failure) { error = failure; });
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
    EXPECT_EQ(error->kind, platform::HttpError::Kind::BadStatus);
    EXPECT_EQ(error->status, 302);
}

TEST_F(RequestModelTest, AnUnknownMethodCodeSendsNothingAndCallsNeitherCallback)
{
    bool called = false;
    QVRequestModel::sharedInstance()->requestWithPath(LessonServiceAddress::urlForPath("Log/agoraLog"),
        static_cast<QVRequestMethod>(9), Json::object(), nullptr, [&](const std::string&) { called = true; },
        [&](const platform::HttpError&) { called = true; });
    // Waits for the background queues to go idle, then runs the main loop once, so any callback
    // posted by then would have run before the checks.
    platform::BackgroundQueue::waitUntilEveryQueueIdle();
    platform::RunLoop::main().runOnce();
    EXPECT_FALSE(called);
    EXPECT_TRUE(service().requests().empty());
}

} // namespace
