// A lesson that lasts several lifetimes of its media tokens, held through a
// real media server and lesson service: each participant renews his token
// ahead of its end, and his media goes on without a break or a rejoin.
#include "platform/net/HttpTransfer.h"
#include "platform/rtc/janus/JanusRtcEngine.h"
#include "tests/net/RawJanusClient.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/net/LessonServers.h"
#include "tests/support/rtc/RecordingRtcDelegate.h"
#include "tools/lesson-service/LessonService.h"
#include "tools/lesson-service/MediaRooms.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>

using namespace platform;
using lessonservice::Json;
using testsupport::RecordingRtcDelegate;

namespace {

constexpr const char* kLesson = R"({
    "config": {"agoraAppId": "test-app"},
    "codes": {
        "731001": {"user_id": "1001", "user_type": "1", "meeting_id": "9001"},
        "731011": {"user_id": "1011", "user_type": "0", "meeting_id": "9001"}
    },
    "meetings": {
        "9001": {"channel_name": "lesson-9001", "channel_key": "key-9001", "teacher_id": "1001",
                 "user_list": [{"uid": "1001"}, {"uid": "1011"}]}
    }
})";

// Seconds a media token lasts here: a few, so that a test sees several.
constexpr std::int64_t kLifetime = 6;

class LongLessonMediaTest : public testsupport::ProcessFixture {
protected:
    void SetUp() override
    {
        ProcessFixture::SetUp();
        std::string error;
        auto lesson = lessonservice::LessonFile::parse(kLesson, error);
        ASSERT_TRUE(lesson) << error;
        service = std::make_unique<lessonservice::LessonService>(*lesson);
        testsupport::LessonServers::Settings settings;
        // The server ends a session whose keep-alives it refuses within seconds.
        settings.mediaSessionTimeout = testsupport::JanusServer::kLessonSessionTimeout;
        settings.mediaTokenLifetimeSeconds = kLifetime;
        ASSERT_TRUE(servers.start(*service, settings)) << servers.error();
        // The service and its watch keep the test's time, not the machine's:
        // a token ends when the test's clock says so, however slowly the
        // steps run, and the watch runs between the clock's steps.
        service->setClock([this] { return m_serviceNow.load(); });
        ASSERT_TRUE(service->start(0));
    }
    void TearDown() override
    {
        teacher = {};
        student = {};
        service.reset();
        servers = {};
        ProcessFixture::TearDown();
    }

    // The lesson access of `user`, presenting `mediaToken` when given.
    Json access(const std::string& user, const std::string& mediaToken = {})
    {
        auto& login = m_logins[user];
        if (login.empty())
            login = service->issueLoginToken(user);
        Json body { { "meeting_id", "9001" }, { "token", login } };
        if (!mediaToken.empty())
            body["sfu_token"] = mediaToken;
        auto response = HttpTransfer::perform(
            { service->baseUrl() + "Meeting/userAccess", HttpMethod::Post, { { "Content-Type", "application/json" } }, body.dump(), 10 });
        auto answer = parseJson(response.body);
        return answer ? answer->value("data", Json::object()) : Json::object();
    }

    struct Participant {
        std::shared_ptr<RecordingRtcDelegate> delegate = std::make_shared<RecordingRtcDelegate>();
        std::shared_ptr<JanusRtcEngine> engine;
        std::string token;
        std::vector<std::string> tokens; // every one he was given
        int renewals { 0 };
    };

    void join(Participant& made, const std::string& user)
    {
        auto grant = access(user);
        ASSERT_TRUE(grant.contains("sfu_token")) << grant.dump();
        EXPECT_EQ(grant.value("sfu_token_expires_in", 0), kLifetime);
        made.token = grant.value("sfu_token", "");
        made.tokens.push_back(made.token);
        made.engine = std::make_shared<JanusRtcEngine>(
            SfuAddress { grant.value("sfu_url", ""), made.token, grant.value("sfu_token_expires_in", std::int64_t { 0 }),
                grant.value("sfu_room", "") },
            "app", made.delegate);
        made.engine->setAccessRenewal([this, &made, user, room = grant.value("sfu_room", "")](std::function<void(std::optional<SfuAddress>)> done) {
            auto fresh = access(user, made.token);
            if (!fresh.contains("sfu_token"))
                return done(std::nullopt);
            // A renewal names the same room.
            EXPECT_EQ(fresh.value("sfu_room", ""), room);
            ++made.renewals;
            made.token = fresh.value("sfu_token", "");
            made.tokens.push_back(made.token);
            done(SfuAddress { fresh.value("sfu_url", ""), made.token, fresh.value("sfu_token_expires_in", std::int64_t { 0 }),
                fresh.value("sfu_room", "") });
        });
        RtcVideoEncoderConfiguration encoder;
        encoder.dimensions = { 160, 120 };
        encoder.frameRate = 15;
        encoder.bitrate = 300;
        made.engine->setVideoEncoderConfiguration(encoder);
        made.engine->enableVideo();
        ASSERT_EQ(made.engine->joinChannel("key-9001", "lesson-9001", {}, std::stoull(user), nullptr), RtcError::Ok);
        ASSERT_TRUE(waitUntil([&] { return made.delegate->has("join lesson-9001 " + user); }, 15));
    }

    // Runs the main loop with its clock following real time (the media
    // server's sessions end in real time) until `done` holds; false after
    // `seconds`. The clock moves in small steps, the service's time with it,
    // and the watch runs after each, so a renewal due in a step is made
    // before the watch sees that step's time.
    bool inRealTime(const std::function<bool()>& done, double seconds)
    {
        auto start = std::chrono::steady_clock::now();
        auto last = start;
        while (!done()) {
            auto now = std::chrono::steady_clock::now();
            if (now - start > std::chrono::duration<double>(seconds))
                return false;
            for (double left = std::chrono::duration<double>(now - last).count(); left > 0; left -= kStep) {
                advance(std::min(left, kStep));
                m_clockSeconds += std::min(left, kStep);
                m_serviceNow = kEpoch + static_cast<std::int64_t>(m_clockSeconds);
                servers.mediaRooms()->watchOnce(m_serviceNow);
            }
            last = now;
            waitUntil(done, 0.05);
        }
        return true;
    }

    bool framesFlow(JanusRtcEngine& receiver, std::uint64_t uid)
    {
        auto before = receiver.framesDecoded(uid);
        return inRealTime([&] { return receiver.framesDecoded(uid) > before + 3; }, 15);
    }

    std::unique_ptr<lessonservice::LessonService> service;
    testsupport::LessonServers servers;
    Participant teacher;
    Participant student;
    std::map<std::string, std::string> m_logins; // user -> his login token
    static constexpr std::int64_t kEpoch { 1'700'000'000 };
    static constexpr double kStep { 0.1 };
    // The test's time: seconds its clock moved, and the service's Unix seconds.
    double m_clockSeconds { 0 };
    std::atomic<std::int64_t> m_serviceNow { kEpoch };
};

TEST_F(LongLessonMediaTest, MediaKeepsFlowingPastSeveralTokenLifetimesWithoutARejoin)
{
    join(teacher, "1001");
    join(student, "1011");
    ASSERT_TRUE(framesFlow(*student.engine, 1001));
    ASSERT_TRUE(framesFlow(*teacher.engine, 1011));

    // Over two lifetimes: each participant renewed five times, and the
    // pictures still come after the last one.
    EXPECT_TRUE(inRealTime([&] { return teacher.renewals >= 5 && student.renewals >= 5; }, 10 * kLifetime))
        << teacher.renewals << " and " << student.renewals << " renewals";
    EXPECT_TRUE(framesFlow(*student.engine, 1001));
    EXPECT_TRUE(framesFlow(*teacher.engine, 1011));
    for (auto* participant : { &teacher, &student })
        for (const auto& event : participant->delegate->events)
            EXPECT_TRUE(event.rfind("rejoin", 0) != 0 && event.rfind("offline", 0) != 0 && event.rfind("error", 0) != 0)
                << event;

    // The first tokens have ended: they open nothing any more.
    servers.mediaRooms()->watchOnce(m_serviceNow);
    for (auto* participant : { &teacher, &student }) {
        nettest::RawJanusClient old(servers.sfu->url(), participant->tokens.front());
        EXPECT_FALSE(old.start());
    }
}

} // namespace
