// A participant of a lesson running his own programs against the lesson's
// servers (a real broker, media server and lesson service on loopback) with
// the credentials the lesson service gave him. Each attack is a row of a
// table: what he tries, and whether the servers obeyed. The lesson's other
// participants must go on undisturbed.
#include "platform/foundation/Log.h"
#include "platform/net/HttpTransfer.h"
#include "platform/rtc/janus/JanusRtcEngine.h"
#include "platform/rtm/RtmBackend.h"
#include "platform/rtm/mqtt/MqttEnvelope.h"
#include "platform/rtm/mqtt/MqttRtmBackend.h"
#include "tests/net/RawJanusClient.h"
#include "tests/platform/rtm_mqtt/BrokerUser.h"
#include "tests/platform/rtm_mqtt/RawMqttClient.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/net/BrokerLogIn.h"
#include "tests/support/net/LessonServers.h"
#include "tests/support/rtc/RecordingRtcDelegate.h"
#include "tools/broker-limits/LogInLimits.h"
#include "tools/lesson-service/BrokerAclFile.h"
#include "tools/lesson-service/LessonService.h"
#include "tools/lesson-service/MediaRooms.h"
#include "tools/lesson-service/RequestLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

using namespace platform;
using lessonservice::Json;
using testsupport::RecordingRtcDelegate;

namespace {

constexpr const char* kApp = "test-app";

// Two lessons: 9001 (teacher 1001, assistant 1003, students 1010 and 1011;
// 1010 is the hostile one) and 9002 (teacher 2001, student 2010).
constexpr const char* kLessons = R"({
    "config": {"agoraAppId": "test-app"},
    "codes": {
        "731001": {"user_id": "1001", "token": "login-1001", "user_type": "1", "meeting_id": "9001"},
        "731003": {"user_id": "1003", "token": "login-1003", "user_type": "3", "meeting_id": "9001"},
        "731010": {"user_id": "1010", "token": "login-1010", "user_type": "0", "meeting_id": "9001"},
        "731011": {"user_id": "1011", "token": "login-1011", "user_type": "0", "meeting_id": "9001"},
        "732001": {"user_id": "2001", "token": "login-2001", "user_type": "1", "meeting_id": "9002"},
        "732010": {"user_id": "2010", "token": "login-2010", "user_type": "0", "meeting_id": "9002"}
    },
    "meetings": {
        "9001": {"channel_name": "lesson-9001", "channel_key": "key-9001", "teacher_id": "1001",
                 "user_list": [{"uid": "1001"}, {"uid": "1003"}, {"uid": "1010"}, {"uid": "1011"}]},
        "9002": {"channel_name": "lesson-9002", "channel_key": "key-9002", "teacher_id": "2001",
                 "user_list": [{"uid": "2001"}, {"uid": "2010"}]}
    }
})";

std::string topic(const std::string& rest) { return std::string("lesson/v1/") + kApp + "/" + rest; }

// One row: what the hostile participant tried and, when the servers obeyed, what happened.
struct Attack {
    const char* what;
    std::function<std::string()> attempt; // empty: refused
};

long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

class HostileParticipantTest : public testsupport::ProcessFixture {
protected:
    void SetUp() override
    {
        ProcessFixture::SetUp();
        std::string error;
        auto lesson = lessonservice::LessonFile::parse(kLessons, error);
        ASSERT_TRUE(lesson) << error;
        service = std::make_unique<lessonservice::LessonService>(*lesson);
        testsupport::LessonServers::Settings settings;
        settings.accessRules = lessonservice::BrokerAclFile::text(*lesson, kApp);
        ASSERT_TRUE(servers.start(*service, settings)) << servers.error();
        rooms = servers.mediaRooms();
        rooms->startWatching(std::chrono::milliseconds(50));
        ASSERT_TRUE(service->start(0));
    }
    void TearDown() override
    {
        RtmBackend::setCurrent(nullptr);
        service.reset();
        rooms.reset();
        servers = {};
        ProcessFixture::TearDown();
    }

    Json post(const std::string& path, const std::string& body)
    {
        auto response = HttpTransfer::perform(
            { service->baseUrl() + path, HttpMethod::Post, { { "Content-Type", "application/json" } }, body, 10 });
        auto answer = parseJson(response.body);
        return answer ? *answer : Json { { "status", response.status } };
    }
    // The lesson access of the user a lesson code logs in.
    Json access(const std::string& code)
    {
        auto login = post("User/loginCode", Json { { "code", code } }.dump());
        auto data = login.value("data", Json::object());
        auto answer = post("Meeting/userAccess",
            Json { { "meeting_id", data.value("meeting_id", "") }, { "token", data.value("token", "") } }.dump());
        return answer.value("data", Json::object());
    }

    struct MediaParticipant {
        std::shared_ptr<RecordingRtcDelegate> delegate = std::make_shared<RecordingRtcDelegate>();
        std::shared_ptr<JanusRtcEngine> engine;
    };
    MediaParticipant joinMedia(const Json& grant, std::uint64_t uid)
    {
        MediaParticipant made;
        made.engine = std::make_shared<JanusRtcEngine>(
            SfuAddress { grant.value("sfu_url", ""), grant.value("sfu_token", "") }, "app", made.delegate);
        EXPECT_EQ(made.engine->joinChannel(grant.value("channel_key", ""), grant.value("channel_name", ""), {}, uid, nullptr),
            RtcError::Ok);
        EXPECT_TRUE(waitUntil([&] { return made.delegate->has("join lesson-9001 " + std::to_string(uid)); }, 15))
            << uid << " did not get into the room";
        return made;
    }

    void expectAllRefused(const std::vector<Attack>& attacks)
    {
        std::printf("%-62s %s\n", "hostile request", "result");
        for (const auto& attack : attacks) {
            std::string obeyed = attack.attempt();
            std::printf("%-62s %s\n", attack.what, obeyed.empty() ? "refused" : ("OBEYED: " + obeyed).c_str());
            EXPECT_EQ(obeyed, "") << attack.what;
        }
    }

    std::unique_ptr<lessonservice::LessonService> service;
    std::shared_ptr<lessonservice::MediaRooms> rooms;
    testsupport::LessonServers servers;
};

// What the media server answered: empty for a refusal, else the answer.
std::string obeyedUnlessError(const Json& answer)
{
    return answer.contains("error_code") ? std::string() : compactJson(answer);
}

TEST_F(HostileParticipantTest, TheMediaServerObeysOnlyTheLessonService)
{
    auto teacherGrant = access("731001");
    auto studentGrant = access("731011");
    auto attackerGrant = access("731010");
    access("732001"); // the other lesson's room is made
    ASSERT_TRUE(teacherGrant.contains("sfu_token")) << teacherGrant.dump();
    auto teacher = joinMedia(teacherGrant, 1001);
    auto student = joinMedia(studentGrant, 1011);
    ASSERT_TRUE(waitUntil([&] { return teacher.delegate->has("joinedOf 1011") && student.delegate->has("joinedOf 1001"); }));

    std::string pin = attackerGrant.value("channel_key", "");
    std::string token = attackerGrant.value("sfu_token", "");
    nettest::RawJanusClient attacker(servers.sfu->url(), token);
    ASSERT_TRUE(attacker.start()) << attacker.error();
    auto roomRequest = [&](Json body) { return obeyedUnlessError(attacker.request(std::move(body))); };
    Json room = "lesson-9001";

    expectAllRefused({
        { "make a room of his own", [&] { return roomRequest({ { "request", "create" }, { "room", "rogue" } }); } },
        { "make a lesson's room before the lesson service, recording on",
            [&] { return roomRequest({ { "request", "create" }, { "room", "lesson-9003" }, { "record", true } }); } },
        { "end his lesson's room with its pin as the secret",
            [&] { return roomRequest({ { "request", "destroy" }, { "room", room }, { "secret", pin } }); } },
        { "kick the teacher",
            [&] { return roomRequest({ { "request", "kick" }, { "room", room }, { "secret", pin }, { "id", "1001" } }); } },
        { "mute the teacher's audio by moderation",
            [&] {
                return roomRequest({ { "request", "moderate" }, { "room", room }, { "secret", pin }, { "id", "1001" },
                    { "mid", "0" }, { "mute", true } });
            } },
        { "forward the teacher's media to an address of his",
            [&] {
                return roomRequest({ { "request", "rtp_forward" }, { "room", room }, { "secret", pin },
                    { "publisher_id", "1001" }, { "host", "127.0.0.1" }, { "streams", Json::array({ { { "mid", "0" }, { "port", 5004 } } }) } });
            } },
        { "switch on recording",
            [&] { return roomRequest({ { "request", "enable_recording" }, { "room", room }, { "secret", pin }, { "record", true } }); } },
        { "give the room a pin of his own",
            [&] { return roomRequest({ { "request", "edit" }, { "room", room }, { "secret", pin }, { "new_pin", "mine" } }); } },
        { "join the other lesson's room (its pin leaked)",
            [&] {
                nettest::RawJanusClient other(servers.sfu->url(), token);
                other.start();
                return obeyedUnlessError(other.request({ { "request", "join" }, { "ptype", "publisher" }, { "room", "lesson-9002" },
                    { "pin", "key-9002" }, { "id", "1010" }, { "token", token } }));
            } },
        { "join as the teacher, who is there",
            [&] {
                nettest::RawJanusClient other(servers.sfu->url(), token);
                other.start();
                return obeyedUnlessError(other.request({ { "request", "join" }, { "ptype", "publisher" }, { "room", room },
                    { "pin", pin }, { "id", "1001" }, { "token", token } }));
            } },
        { "join as the assistant, who is not there yet",
            [&] {
                nettest::RawJanusClient other(servers.sfu->url(), token);
                other.start();
                auto joined = other.request({ { "request", "join" }, { "ptype", "publisher" }, { "room", room }, { "pin", pin },
                    { "id", "1003" }, { "token", token } });
                if (joined.contains("error_code"))
                    return std::string();
                // The lesson service's watch removes him.
                bool removed = waitUntil([&] { return rooms->impostorsRemoved() > 0; }, 10)
                    && waitUntil([&] {
                           auto list = attacker.request({ { "request", "listparticipants" }, { "room", room } });
                           for (const auto& participant : list.value("participants", Json::array()))
                               if (participant.value("id", "") == "1003")
                                   return false;
                           return true;
                       }, 10);
                return removed ? std::string() : std::string("stayed in the room as 1003");
            } },
        { "open a session with no token",
            [&] {
                nettest::RawJanusClient other(servers.sfu->url(), "");
                return other.start() ? std::string("a session") : std::string();
            } },
        { "open a session with a made-up token",
            [&] {
                nettest::RawJanusClient other(servers.sfu->url(), "0123456789abcdef0123456789abcdef0123456789abcdef");
                return other.start() ? std::string("a session") : std::string();
            } },
        { "use his earlier token after a new access",
            [&] {
                access("731010");
                nettest::RawJanusClient other(servers.sfu->url(), token);
                return other.start() ? std::string("a session") : std::string();
            } },
    });

    // The lesson went on: the assistant gets in under his own id, and everyone sees everyone.
    auto assistant = joinMedia(access("731003"), 1003);
    EXPECT_TRUE(waitUntil([&] {
        return teacher.delegate->has("joinedOf 1003") && student.delegate->has("joinedOf 1003")
            && assistant.delegate->has("joinedOf 1001") && assistant.delegate->has("joinedOf 1011");
    }, 15));
    for (auto* participant : { &teacher, &student, &assistant })
        for (const char* uid : { "1001", "1011" })
            for (int reason = 0; reason < 3; ++reason)
                EXPECT_FALSE(participant->delegate->has("offline " + std::string(uid) + " " + std::to_string(reason)));
}

// A new access for a user still in the room (a session left behind by a
// crash) removes that participant, so that the new join succeeds.
TEST_F(HostileParticipantTest, ANewAccessRemovesTheUsersStaleParticipant)
{
    auto teacher = joinMedia(access("731001"), 1001);
    auto stale = joinMedia(access("731011"), 1011);
    ASSERT_TRUE(waitUntil([&] { return teacher.delegate->has("joinedOf 1011"); }));
    auto fresh = access("731011");
    EXPECT_TRUE(waitUntil([&] { return teacher.delegate->has("offline 1011 0") || teacher.delegate->has("offline 1011 1"); }));
    auto again = joinMedia(fresh, 1011);
    EXPECT_TRUE(waitUntil([&] { return again.delegate->has("joinedOf 1001"); }, 15));
}

// A media token lasts a lesson's while, not for ever.
TEST_F(HostileParticipantTest, AnExpiredMediaTokenOpensNothing)
{
    auto token = access("731010").value("sfu_token", "");
    nettest::RawJanusClient before(servers.sfu->url(), token);
    EXPECT_TRUE(before.start()) << before.error();
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    rooms->watchOnce(now + lessonservice::MediaRooms::kTokenLifetimeSeconds + 60);
    nettest::RawJanusClient after(servers.sfu->url(), token);
    EXPECT_FALSE(after.start());
}

TEST_F(HostileParticipantTest, TheLessonServiceGivesNothingToOutsiders)
{
    std::string otherLessonsToken = "login-2001";
    expectAllRefused({
        { "teacher access with no token",
            [&] {
                auto answer = post("Meeting/teacherAccess", R"({"meeting_id": "9001"})");
                return answer.contains("data") ? answer.dump() : std::string();
            } },
        { "teacher access with another lesson's token",
            [&] {
                auto answer = post("Meeting/teacherAccess", R"({"meeting_id": "9001", "token": ")" + otherLessonsToken + "\"}");
                return answer.contains("data") ? answer.dump() : std::string();
            } },
        { "guess lesson codes (40 tries, then the right one)",
            [&] {
                int refusedForTries = 0;
                for (int guess = 0; guess < 40; ++guess) {
                    auto answer = post("User/loginCode", Json { { "code", std::to_string(700000 + guess) } }.dump());
                    if (answer.value("msg", "").find("Too many") != std::string::npos)
                        ++refusedForTries;
                }
                auto right = post("User/loginCode", R"({"code": "731011"})");
                if (right.contains("data"))
                    return std::string("the right code still logged in after 40 wrong ones");
                return refusedForTries >= 30 ? std::string() : "only " + std::to_string(refusedForTries) + " tries held back";
            } },
        { "send a 1 MB body",
            [&] {
                auto answer = post("Log/agoraLog", "{\"x\":\"" + std::string(1 << 20, 'a') + "\"}");
                return answer.contains("code") ? answer.dump().substr(0, 80) : std::string();
            } },
        { "send JSON nested 30,000 deep",
            [&] {
                std::string deep = std::string(30000, '[') + std::string(30000, ']');
                auto answer = post("Log/agoraLog", "{\"x\":" + deep + "}");
                return answer.value("code", 0) == 0 ? answer.dump() : std::string();
            } },
        { "fill the service's record with 300 bodies of 60 KB",
            [&] {
                std::string body = "{\"x\":\"" + std::string(60000, 'b') + "\"}";
                for (int i = 0; i < 300; ++i)
                    post("Log/agoraLog", body);
                std::size_t kept = 0;
                for (const auto& request : service->requests())
                    kept += request.body.size();
                auto line = lessonservice::requestLineForLog("Log/agoraLog", body);
                if (service->requests().size() > lessonservice::LessonService::kRecordedRequests || kept > 2 * 1024 * 1024
                    || line.size() > 1024)
                    return "kept " + std::to_string(kept) + " bytes, logged " + std::to_string(line.size());
                return std::string();
            } },
    });
}

TEST_F(HostileParticipantTest, TheBrokerKeepsEachUserToHisOwnLesson)
{
    auto tokenOf = [&](const char* user) { return *service->messagingTokens().tokenOf(user); };
    const auto host = servers.broker->host();
    const int port = servers.broker->port();
    mqtttest::RawMqttClient attacker(host, port, "1010", tokenOf("1010"));
    mqtttest::RawMqttClient teacher(host, port, "1001", tokenOf("1001"));
    mqtttest::RawMqttClient student(host, port, "1011", tokenOf("1011"));
    mqtttest::RawMqttClient otherTeacher(host, port, "2001", tokenOf("2001"));
    mqtttest::RawMqttClient otherStudent(host, port, "2010", tokenOf("2010"));
    for (auto* client : { &attacker, &teacher, &student, &otherTeacher, &otherStudent })
        ASSERT_TRUE(client->isConnected());
    ASSERT_TRUE(attacker.subscribe("lesson/v1/#"));
    ASSERT_TRUE(student.subscribe("lesson/v1/#"));
    ASSERT_TRUE(otherStudent.subscribe("lesson/v1/#"));

    // The other lesson goes on; the attacker tries his hand there and in his own.
    ASSERT_TRUE(otherTeacher.publish(topic("online/2001"), "online", true));
    ASSERT_TRUE(otherTeacher.publish(topic("channel/lesson-9002/member/2001"), "member", true));
    ASSERT_TRUE(otherTeacher.publish(topic("channel/lesson-9002/from/2001"), "lesson B"));
    ASSERT_TRUE(otherTeacher.publish(topic("peer/2010/from/2001"), "to B's student"));
    ASSERT_TRUE(attacker.publish(topic("channel/lesson-9002/from/1010"), "into B"));
    ASSERT_TRUE(attacker.publish(topic("channel/lesson-9002/member/1010"), "member of B", true));
    ASSERT_TRUE(attacker.publish(topic("peer/2010/from/1010"), "to B's student"));
    ASSERT_TRUE(attacker.publish(topic("channel/lesson-9001/from/1001"), "as the teacher"));
    ASSERT_TRUE(attacker.publish(topic("channel/elsewhere/member/1010"), std::string(30000, 'r'), true));
    ASSERT_TRUE(attacker.publish("lesson/v1/other-app/online/1010", std::string(30000, 'r'), true));
    // Markers, published after everything above: once they arrive, what came before them has too.
    ASSERT_TRUE(teacher.publish(topic("channel/lesson-9001/from/1001"), "marker A"));
    ASSERT_TRUE(otherTeacher.publish(topic("channel/lesson-9002/from/2001"), "marker B"));
    ASSERT_TRUE(attacker.receiveUntil(topic("channel/lesson-9001/from/1001")));
    ASSERT_TRUE(student.receiveUntil(topic("channel/lesson-9001/from/1001")));
    ASSERT_TRUE(otherStudent.receiveUntil(topic("channel/lesson-9002/from/2001")));
    // A newcomer to each place would find what is retained there.
    mqtttest::RawMqttClient lateStudent(host, port, "2010", tokenOf("2010"));
    ASSERT_TRUE(lateStudent.subscribe("lesson/v1/#"));
    ASSERT_TRUE(otherTeacher.publish(topic("channel/lesson-9002/from/2001"), "marker C"));
    ASSERT_TRUE(lateStudent.receiveUntil(topic("channel/lesson-9002/from/2001")));

    auto anyOf = [](const mqtttest::RawMqttClient& client, const std::function<bool(const mqtttest::RawMqttClient::Message&)>& match) {
        for (const auto& message : client.received())
            if (match(message))
                return message.topic + " " + logExtract(message.payload, 20);
        return std::string();
    };
    auto fromOtherLesson = [](const auto& message) {
        return message.topic.find("9002") != std::string::npos || message.topic.find("2001") != std::string::npos
            || message.topic.find("2010") != std::string::npos;
    };
    auto fromAttacker = [](const auto& message) { return message.topic.find("1010") != std::string::npos; };
    expectAllRefused({
        { "read the other lesson's presence, memberships and messages",
            [&] { return anyOf(attacker, fromOtherLesson); } },
        { "write into the other lesson's channel, membership and inbox",
            [&] { return anyOf(otherStudent, fromAttacker) + anyOf(lateStudent, fromAttacker); } },
        { "send a message as the teacher",
            [&] { return anyOf(student, [](const auto& m) { return m.payload == "as the teacher"; }); } },
        { "leave retained messages outside his lesson",
            [&] {
                mqtttest::RawMqttClient look(host, port, "1010", tokenOf("1010"));
                look.subscribe("lesson/v1/#");
                teacher.publish(topic("channel/lesson-9001/from/1001"), "marker D");
                look.receiveUntil(topic("channel/lesson-9001/from/1001"));
                return anyOf(look, [](const auto& m) { return m.payload.size() == 30000; });
            } },
    });
}

// One student floods the lesson's channel with 10,000 messages of 30 KB;
// the teacher's mute-all still reaches the other student, whose memory stays
// bounded, and the assistant, who reads nothing while the flood lasts: the
// broker keeps only so much waiting for a receiver that lags, and the flood
// must not be what fills it.
TEST_F(HostileParticipantTest, AFloodFromOneStudentDoesNotHoldUpTheTeachersMuteAll)
{
    RtmBackend::setCurrent(std::make_shared<MqttRtmBackend>(BrokerAddress { servers.broker->host(), servers.broker->port(), false }));
    auto tokenOf = [&](const char* user) { return *service->messagingTokens().tokenOf(user); };
    auto teacher = mqtttest::BrokerUser::create(kApp, "1001");
    auto student = mqtttest::BrokerUser::create(kApp, "1011");
    for (auto* user : { &teacher, &student }) {
        (*user)->login(tokenOf((*user)->userId().c_str()));
        ASSERT_TRUE(waitUntil([&] { return (*user)->results.size() == 1; }));
        (*user)->join("lesson-9001");
        ASSERT_TRUE(waitUntil([&] { return (*user)->results.size() == 2; }));
        ASSERT_EQ((*user)->results, (std::vector<int> { 0, 0 }));
    }
    // Those there before one joins are not news to him: the teacher hears of the student.
    ASSERT_TRUE(waitUntil([&] { return !teacher->joined.empty(); }));

    // Ten minutes of keep-alive: the assistant stays connected while he reads nothing.
    mqtttest::RawMqttClient laggard(servers.broker->host(), servers.broker->port(), "1003", tokenOf("1003"), 600);
    ASSERT_TRUE(laggard.subscribe(topic("channel/lesson-9001/from/+")));

    // The flooder is a member as the client makes one, then floods with well-formed messages.
    mqtttest::RawMqttClient flooder(servers.broker->host(), servers.broker->port(), "1010", tokenOf("1010"));
    ASSERT_TRUE(flooder.publish(topic("online/1010"), MqttEnvelope::presence({ true, "flood" }), true));
    ASSERT_TRUE(flooder.publish(topic("channel/lesson-9001/member/1010"), MqttEnvelope::membership("flood"), true));
    ASSERT_TRUE(waitUntil([&] { return student->joined.size() == 1; }));
    std::string text(30 * 1024 - 200, 'f');
    auto payload = *MqttEnvelope::message(text, 1);

    LogCapture log;
    long before = residentKilobytes();
    long peak = before;
    std::atomic<int> phase { 0 };
    // The mute-all goes out once 1,000 are sent: 30 MB, several times what the
    // broker keeps for the assistant, yet soon enough that what the broker
    // lets through of the flood by then cannot fill it.
    std::thread flood([&] {
        phase = 1;
        flooder.flood(topic("channel/lesson-9001/from/1010"), payload, 1000);
        phase = 2;
        flooder.flood(topic("channel/lesson-9001/from/1010"), payload, 9000);
        phase = 3;
    });
    ASSERT_TRUE(waitUntil([&] {
        peak = std::max(peak, residentKilobytes());
        return phase >= 2;
    }, 120));
    auto sent = std::chrono::steady_clock::now();
    teacher->sendToChannel("{\"action\":\"muteAll\"}");
    std::optional<std::chrono::steady_clock::time_point> arrived;
    bool reached = waitUntil([&] {
        peak = std::max(peak, residentKilobytes());
        for (const auto& message : student->received)
            if (message.senderId == "1001" && !arrived)
                arrived = std::chrono::steady_clock::now();
        return arrived.has_value();
    }, 60);
    waitUntil([&] {
        peak = std::max(peak, residentKilobytes());
        return phase == 3;
    }, 120);
    flood.join();
    bool laggardReached = laggard.receiveUntil(topic("channel/lesson-9001/from/1001"), 30);
    std::size_t floodReceived = 0;
    for (const auto& message : student->received)
        floodReceived += message.senderId == "1010";
    ASSERT_TRUE(reached) << "the mute-all never reached the student";
    EXPECT_TRUE(laggardReached) << "the mute-all never reached the assistant, who read nothing during the flood; "
                                << "he got " << laggard.received().size() << " of the flood's messages";
    double latency = std::chrono::duration<double>(*arrived - sent).count();
    std::printf("flood of 10,000 x 30 KB: mute-all reached the student after %.3f s; the student took %zu of the "
                "flood's messages; resident memory %ld KB before, at most %ld KB during (+%ld KB)\n",
        latency, floodReceived, before, peak, peak - before);
    EXPECT_LT(floodReceived, 10000u) << "the flood was bounded";
    // The broker refuses the flood above the sender's rate and says so in a
    // line every ten seconds at most, not one line per refused message.
    std::istringstream brokerLog(servers.broker->output());
    int refusalLines = 0;
    for (std::string line; std::getline(brokerLog, line);)
        if (line.find("publish limits: refused") != std::string::npos && ++refusalLines < 5)
            std::printf("broker: %s\n", line.c_str());
    EXPECT_GE(refusalLines, 1) << "the broker counts its refusals in its log";
    EXPECT_LT(refusalLines, 50);
    for (const auto& line : log.lines())
        EXPECT_LT(line.size(), 2000u) << logExtract(line, 100);
}

// One student logs in again and again with a will of 30 KB on his own
// topics and drops the connection each time, so that the broker publishes
// his will to the lesson. A classmate gets no more of it than the sender's
// bound allows, the broker takes only a burst of his log-ins and then a few,
// and its log does not grow with every connection; an honest classmate still
// logs in and out as he needs.
TEST_F(HostileParticipantTest, LoggingInAgainAndAgainWithALargeWillFloodsNobody)
{
    auto tokenOf = [&](const char* user) { return *service->messagingTokens().tokenOf(user); };
    const auto host = servers.broker->host();
    const int port = servers.broker->port();
    mqtttest::RawMqttClient classmate(host, port, "1011", tokenOf("1011"));
    ASSERT_TRUE(classmate.subscribe(topic("#")));

    const std::string will(30 * 1024, 'w');
    auto logBefore = servers.broker->output().size();
    const int attempts = 300;
    int accepted = 0;
    int refused = 0;
    auto started = std::chrono::steady_clock::now();
    for (int attempt = 0; attempt < attempts; ++attempt) {
        auto where = attempt % 2 ? topic("online/1010") : topic("channel/lesson-9001/from/1010");
        auto answer = testsupport::BrokerLogIn { host, port, "1010", tokenOf("1010"), where, will }.logInAndDrop();
        accepted += answer == testsupport::BrokerLogIn::Answer::Accepted;
        refused += answer == testsupport::BrokerLogIn::Answer::Refused;
        // The classmate reads as a client does, so that nothing waits for him at the broker.
        if (attempt % 10 == 0)
            classmate.receiveUntil(topic("nothing"), 0.01);
    }
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // A will of the teacher's, dropped after all of them: once it reached the classmate, every will before it has.
    testsupport::BrokerLogIn marker { host, port, "1001", tokenOf("1001"), topic("online/1001"), "marker" };
    ASSERT_EQ(marker.logInAndDrop(), testsupport::BrokerLogIn::Answer::Accepted);
    ASSERT_TRUE(classmate.receiveUntil(topic("online/1001"), 30));
    std::size_t wills = 0;
    std::size_t willBytes = 0;
    for (const auto& message : classmate.received())
        if (message.topic.ends_with("/1010")) {
            ++wills;
            willBytes += message.topic.size() + message.payload.size();
        }
    auto log = servers.broker->output().substr(logBefore);

    platform::MqttArrivalGate::Limits publish;
    brokerlimits::LogInLimits::Limits logIns;
    std::printf("%d log-ins with a 30 KB will in %.1f s: %d accepted, %zu wills (%zu bytes) reached a classmate, the "
                "broker logged %zu bytes\n",
        attempts, elapsed, accepted, wills, willBytes, log.size());
    EXPECT_EQ(refused, 0) << "a log-in above the rate is closed unanswered, which the client does not take as final";
    EXPECT_LE(accepted, logIns.burstLogIns + logIns.logInsPerSecond * elapsed + 1);
    EXPECT_LE(static_cast<double>(willBytes), publish.burstBytes + publish.bytesPerSecond * elapsed);
    EXPECT_LT(log.size(), 4096u) << logExtract(log, 1000);

    // The honest classmate's client logs in and out again and again.
    RtmBackend::setCurrent(std::make_shared<MqttRtmBackend>(BrokerAddress { host, port, false }));
    auto honest = mqtttest::BrokerUser::create(kApp, "1011");
    for (int time = 1; time <= 5; ++time) {
        honest->login(tokenOf("1011"));
        ASSERT_TRUE(waitUntil([&] { return honest->results.size() == 2u * time - 1; })) << time;
        EXPECT_EQ(honest->lastResult(), 0) << "log-in " << time;
        honest->logout();
        ASSERT_TRUE(waitUntil([&] { return honest->results.size() == 2u * time; })) << time;
    }
}

} // namespace
