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
#include "tests/support/net/LoopbackConnection.h"
#include "tests/support/rtc/RecordingRtcDelegate.h"
#include "tools/broker-limits/LogInLimits.h"
#include "tools/lesson-service/BrokerAclFile.h"
#include "tools/lesson-service/LessonService.h"
#include "tools/lesson-service/LogBudget.h"
#include "tools/lesson-service/LoginAttempts.h"
#include "tools/lesson-service/MediaRooms.h"
#include "tools/lesson-service/RequestLog.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <unistd.h>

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

// Whole seconds of the system clock, as the lesson service counts them.
std::int64_t unixSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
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
        service->setClock([this] { return unixSeconds() + clockSkew.load(); });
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
    // A TCP connection to the lesson service from the loopback address `source`.
    int connectFrom(const std::string& source) { return testsupport::connectFromLoopbackAddress(source, service->port()); }
    // A lesson API call from the loopback address `source`: the answer's body.
    std::string postFrom(const std::string& source, const std::string& path, const std::string& body)
    {
        return testsupport::postFromLoopbackAddress(source, service->port(), path, body);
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

    // The media server's address, credential and room his lesson access gave.
    static SfuAddress mediaAccessOf(const Json& grant)
    {
        return SfuAddress { grant.value("sfu_url", ""), grant.value("sfu_token", ""), 0, grant.value("sfu_room", "") };
    }
    // The name of the lesson's room on the media server.
    std::string mediaRoomOf(const std::string& channel) const { return rooms->roomNameOf(channel); }

    struct MediaParticipant {
        std::shared_ptr<RecordingRtcDelegate> delegate = std::make_shared<RecordingRtcDelegate>();
        std::shared_ptr<JanusRtcEngine> engine;
    };
    MediaParticipant joinMedia(const Json& grant, std::uint64_t uid)
    {
        MediaParticipant made;
        made.engine = std::make_shared<JanusRtcEngine>(
            mediaAccessOf(grant), "app", made.delegate);
        EXPECT_EQ(made.engine->joinChannel(grant.value("channel_key", ""), grant.value("channel_name", ""), {}, uid, nullptr),
            RtcError::Ok);
        EXPECT_TRUE(waitUntil([&] { return made.delegate->has("join " + grant.value("channel_name", "") + " " + std::to_string(uid)); }, 15))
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

    // A user the media watch caught gets no media access for a while; rows
    // that try something else with a fresh access first let that while go
    // by on the service's clock.
    Json attackerAccessAfterAnyBan()
    {
        clockSkew += lessonservice::MediaRooms::kLongestBanSeconds + 1;
        return access("731010");
    }

    std::unique_ptr<lessonservice::LessonService> service;
    std::shared_ptr<lessonservice::MediaRooms> rooms;
    testsupport::LessonServers servers;
    std::atomic<std::int64_t> clockSkew { 0 };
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
    auto otherGrant = access("732001");
    ASSERT_TRUE(teacherGrant.contains("sfu_token")) << teacherGrant.dump();
    auto teacher = joinMedia(teacherGrant, 1001);
    auto student = joinMedia(studentGrant, 1011);
    auto otherTeacher = joinMedia(otherGrant, 2001);
    ASSERT_TRUE(waitUntil([&] { return teacher.delegate->has("joinedOf 1011") && student.delegate->has("joinedOf 1001"); }));

    std::string pin = attackerGrant.value("channel_key", "");
    std::string token = attackerGrant.value("sfu_token", "");
    nettest::RawJanusClient attacker(servers.sfu->url(), token);
    ASSERT_TRUE(attacker.start()) << attacker.error();
    auto roomRequest = [&](Json body) { return obeyedUnlessError(attacker.request(std::move(body))); };
    // His own lesson's room, as his lesson access named it.
    Json room = attackerGrant.value("sfu_room", attackerGrant.value("channel_name", ""));
    // The other lesson's room is there, with its teacher in it.
    auto otherIds = servers.sfu->participants(otherGrant.value("sfu_room", otherGrant.value("channel_name", "")));
    ASSERT_TRUE(otherIds && std::find(otherIds->begin(), otherIds->end(), "2001") != otherIds->end());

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
        { "list the participants of another lesson's media room",
            [&] {
                auto lists = [&](const std::string& name, const std::string& id) {
                    auto list = attacker.request({ { "request", "listparticipants" }, { "room", name } });
                    for (const auto& participant : list.value("participants", Json::array()))
                        if (participant.is_object() && participant.value("id", Json()) == Json(id))
                            return true;
                    return false;
                };
                // The server answers this to anyone naming a room: his own is listed.
                std::string his = room.get<std::string>();
                EXPECT_TRUE(lists(his, "1001")) << "the server no longer lists a room named to it";
                // The other lesson's by its channel's name, which is guessable,
                // and by that channel put into his own room's name.
                std::string swapped = his;
                swapped.replace(0, std::string("lesson-9001").size(), "lesson-9002");
                std::string obeyed;
                for (const auto& name : std::set<std::string> { "lesson-9002", swapped })
                    if (lists(name, "2001"))
                        obeyed += "\"" + name + "\" lists 2001 ";
                return obeyed;
            } },
        { "join the other lesson's room (its pin leaked)",
            [&] {
                nettest::RawJanusClient other(servers.sfu->url(), token);
                other.start();
                return obeyedUnlessError(other.request({ { "request", "join" }, { "ptype", "publisher" }, { "room", otherGrant.value("sfu_room", std::string("lesson-9002")) },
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

// An offer of one audio stream to publish, as a browser would make it; no
// media ever follows.
Json audioOffer()
{
    std::string fingerprint;
    for (int i = 0; i < 32; ++i)
        fingerprint += (i ? ":" : "") + std::string("AB");
    std::string sdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0\r\na=msid-semantic: WMS\r\n"
                      "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\nc=IN IP4 0.0.0.0\r\na=rtcp:9 IN IP4 0.0.0.0\r\n"
                      "a=ice-ufrag:abcd\r\na=ice-pwd:abcdefghijklmnopqrstuvwx\r\na=fingerprint:sha-256 "
        + fingerprint + "\r\na=setup:actpass\r\na=mid:0\r\na=sendonly\r\na=rtcp-mux\r\na=rtpmap:111 opus/48000/2\r\n"
                        "a=ssrc:1234 cname:raw\r\n";
    return { { "type", "offer" }, { "sdp", sdp } };
}

// What the media rooms themselves keep from a participant: another user's
// id in any spelling, a file of his choosing, another lesson's media, and a
// heap of handles or sessions that would slow the watch for everyone.
TEST_F(HostileParticipantTest, TheMediaRoomsKeepEachParticipantToHisOwnIdRoomAndNoFiles)
{
    auto teacher = joinMedia(access("731001"), 1001);
    auto otherTeacher = joinMedia(access("732001"), 2001);
    Json room = mediaRoomOf("lesson-9001");
    std::string pin = "key-9001";
    auto inRoom = [&](const std::string& id) {
        auto ids = servers.sfu->participants(room.get<std::string>());
        return ids && std::find(ids->begin(), ids->end(), id) != ids->end();
    };
    // Each try takes a fresh access: a removed impostor's token is revoked.
    auto joinAs = [&](const std::string& id) -> std::string {
        std::string token = attackerAccessAfterAnyBan().value("sfu_token", "");
        nettest::RawJanusClient attacker(servers.sfu->url(), token);
        if (!attacker.start())
            return {};
        auto joined = attacker.request({ { "request", "join" }, { "ptype", "publisher" }, { "room", room }, { "pin", pin },
            { "id", id }, { "token", token } });
        if (joined.contains("error_code"))
            return {};
        bool removed = waitUntil([&] { return !inRoom(id) && !attacker.sessionAlive(); }, 10);
        return removed ? std::string() : "stayed in the room as \"" + id + "\"";
    };
    auto recordings = std::filesystem::temp_directory_path() / ("hostile-recording-" + std::to_string(::getpid()));
    std::filesystem::create_directories(recordings);
    auto filesIn = [&] {
        std::string found;
        for (const auto& entry : std::filesystem::directory_iterator(recordings))
            found += entry.path().filename().string() + " ";
        return found;
    };

    // Ids that read as the teacher's or as his own, but are neither.
    const std::vector<std::string> lookAlikes { "01001", "1001 ", " 1001", "+1001", "1001.0", "0x3e9", "01010", "1010 " };
    std::vector<std::string> names;
    for (const auto& id : lookAlikes)
        names.push_back("join under the look-alike id \"" + id + "\"");
    std::vector<Attack> attacks;
    for (std::size_t i = 0; i < lookAlikes.size(); ++i)
        attacks.push_back({ names[i].c_str(), [&, id = lookAlikes[i]] { return joinAs(id); } });
    attacks.push_back({ "publish, recording to a file of his choosing",
        [&] {
            std::string token = attackerAccessAfterAnyBan().value("sfu_token", "");
            nettest::RawJanusClient attacker(servers.sfu->url(), token);
            if (!attacker.start())
                return std::string("no session for his own token");
            attacker.request({ { "request", "join" }, { "ptype", "publisher" }, { "room", room }, { "pin", pin }, { "id", "1010" },
                { "token", token } });
            std::string file = (recordings / "stolen").string();
            attacker.request({ { "request", "publish" }, { "record", true }, { "filename", file } }, audioOffer());
            attacker.request({ { "request", "configure" }, { "record", true }, { "filename", file + "-again" } });
            return filesIn();
        } });
    attacks.push_back({ "subscribe to the other lesson's teacher with its leaked pin",
        [&] {
            std::string token = attackerAccessAfterAnyBan().value("sfu_token", "");
            nettest::RawJanusClient publisher(servers.sfu->url(), token);
            nettest::RawJanusClient subscriber(servers.sfu->url(), token);
            if (!publisher.start() || !subscriber.start())
                return std::string("no session for his own token");
            auto joined = publisher.request({ { "request", "join" }, { "ptype", "publisher" }, { "room", room }, { "pin", pin },
                { "id", "1010" }, { "token", token } });
            std::string obeyed;
            for (Json privateId : { Json(), joined.value("private_id", Json()) }) {
                Json request { { "request", "join" }, { "ptype", "subscriber" }, { "room", mediaRoomOf("lesson-9002") }, { "pin", "key-9002" },
                    { "streams", Json::array({ { { "feed", "2001" } } }) } };
                if (!privateId.is_null())
                    request["private_id"] = privateId;
                obeyed += obeyedUnlessError(subscriber.request(request));
            }
            return obeyed;
        } });
    attacks.push_back({ "heap up 200 idle handles in one session",
        [&] {
            nettest::RawJanusClient attacker(servers.sfu->url(), attackerAccessAfterAnyBan().value("sfu_token", ""));
            if (!attacker.start())
                return std::string("no session for his own token");
            int attached = attacker.attachMore(200);
            return waitUntil([&] { return !attacker.sessionAlive(); }, 10)
                ? std::string()
                : "kept a session of " + std::to_string(attached + 1) + " handles";
        } });
    attacks.push_back({ "open six sessions with one token",
        [&] {
            std::string token = attackerAccessAfterAnyBan().value("sfu_token", "");
            std::vector<std::unique_ptr<nettest::RawJanusClient>> sessions;
            auto alive = [&] {
                std::size_t count = 0;
                for (auto& session : sessions)
                    count += session->sessionAlive();
                return count;
            };
            for (int i = 0; i < 6; ++i) {
                sessions.push_back(std::make_unique<nettest::RawJanusClient>(servers.sfu->url(), token));
                sessions.back()->start();
            }
            return waitUntil([&] { return alive() <= lessonservice::MediaRooms::kSessionsPerUser; }, 10)
                ? std::string()
                : std::to_string(alive()) + " sessions kept";
        } });
    attacks.push_back({ "renew one live media token 50 times",
        [&] {
            clockSkew += lessonservice::MediaRooms::kLongestBanSeconds + 1;
            auto login = post("User/loginCode", Json { { "code", "731010" } }.dump()).value("data", Json::object());
            Json renewal { { "meeting_id", login.value("meeting_id", "") }, { "token", login.value("token", "") } };
            std::string token = post("Meeting/userAccess", renewal.dump()).value("data", Json::object()).value("sfu_token", "");
            if (token.empty())
                return std::string("no media access to renew");
            renewal["sfu_token"] = token;
            std::set<std::string> renewed;
            for (int i = 0; i < 50; ++i) {
                auto answer = post("Meeting/userAccess", renewal.dump()).value("data", Json::object());
                if (answer.contains("sfu_token"))
                    renewed.insert(answer.value("sfu_token", ""));
            }
            return renewed.size() <= 1 ? std::string() : std::to_string(renewed.size()) + " distinct tokens";
        } });
    // What crashed the media server at its usual open-file limit: sessions
    // heaped up with token after token, the old ones kept alive.
    attacks.push_back({ "take 29 accesses, each opening 3 sessions of 12 idle handles kept open, at 1,024 open files",
        [&] {
            if (!servers.sfu->limitOpenFiles(1024))
                return std::string("the test cannot limit the server's open files");
            attackerAccessAfterAnyBan();
            std::size_t before = servers.sfu->sessionCount().value_or(0);
            std::vector<std::unique_ptr<nettest::RawJanusClient>> held;
            int refused = 0;
            for (int i = 0; i < 29; ++i) {
                std::string token = access("731010").value("sfu_token", "");
                if (token.empty()) {
                    ++refused;
                    continue;
                }
                for (int session = 0; session < 3; ++session) {
                    held.push_back(std::make_unique<nettest::RawJanusClient>(servers.sfu->url(), token));
                    if (held.back()->start())
                        held.back()->attachMore(11);
                }
            }
            // Counted by the server: any live token of his would keep them all alive.
            auto his = [&] { return servers.sfu->sessionCount().value_or(before) - before; };
            bool bounded = waitUntil([&] { return his() <= lessonservice::MediaRooms::kSessionsPerUser; }, 10);
            std::printf("29 accesses: %d refused, %zu sessions opened, %zu still open\n", refused, held.size(), his());
            if (!servers.sfu->participants(room.get<std::string>()))
                return std::string("the media server does not answer any more");
            return bounded ? std::string() : std::to_string(his()) + " sessions kept";
        } });
    expectAllRefused(attacks);
    std::filesystem::remove_all(recordings);

    // The lesson went on: the teachers stayed, and the student gets in under his own id.
    auto student = joinMedia(attackerAccessAfterAnyBan(), 1010);
    EXPECT_TRUE(waitUntil([&] { return teacher.delegate->has("joinedOf 1010") && student.delegate->has("joinedOf 1001"); }, 15));
    EXPECT_FALSE(student.delegate->has("joinedOf 2001"));
    for (auto* participant : { &teacher, &otherTeacher })
        for (int reason = 0; reason < 3; ++reason)
            for (const char* uid : { "1001", "2001" })
                EXPECT_FALSE(participant->delegate->has("offline " + std::string(uid) + " " + std::to_string(reason)));
}

// A participant whose media id only looks like a classmate's ("01001" for
// the teacher 1001) is somebody else: his coming, his claimed state and his
// removal leave the real user alone in every classmate's room.
TEST_F(HostileParticipantTest, ALookAlikeIdNeverStandsForTheUserItMimics)
{
    auto teacher = joinMedia(access("731001"), 1001);
    auto student = joinMedia(access("731011"), 1011);
    ASSERT_TRUE(waitUntil([&] { return student.delegate->has("joinedOf 1001"); }));

    // Joins under `id` with a fresh access, claims to be the teacher muted,
    // and is gone again (put out by the lesson service, or leaving himself).
    auto lookAlike = [&](const std::string& id) {
        return [&, id] {
            auto attackerGrant = attackerAccessAfterAnyBan();
            std::string token = attackerGrant.value("sfu_token", "");
            std::string pin = attackerGrant.value("channel_key", "");
            student.delegate->events.clear();
            teacher.delegate->events.clear();
            nettest::RawJanusClient other(servers.sfu->url(), token);
            if (!other.start())
                return std::string();
            auto joined = other.request({ { "request", "join" }, { "ptype", "publisher" }, { "room", mediaRoomOf("lesson-9001") },
                { "pin", pin }, { "id", id }, { "display", "1001 audio-muted camera-off" }, { "token", token } });
            if (joined.contains("error_code"))
                return std::string();
            other.request({ { "request", "configure" }, { "display", "1001 audio-muted video-muted" } });
            auto present = [&] {
                auto list = servers.sfu->participants(mediaRoomOf("lesson-9001")).value_or(std::vector<std::string>());
                return std::find(list.begin(), list.end(), id) != list.end();
            };
            if (!waitUntil([&] { return !present(); }, 5))
                other.request({ { "request", "leave" } });
            waitUntil([&] { return !present(); }, 10);
            // The others' events have come by the time the student's own
            // change of state went round the room.
            student.engine->muteLocalAudioStream(true);
            if (!waitUntil([&] { return teacher.delegate->has("audioMuted 1011 1"); }, 10))
                return std::string("the room went quiet");
            student.engine->muteLocalAudioStream(false);
            waitUntil([&] { return teacher.delegate->has("audioMuted 1011 0"); }, 10);
            std::string seen;
            for (const char* line : { "offline 1001 0", "offline 1001 1", "offline 1001 2", "audioMuted 1001 1",
                     "videoMuted 1001 1", "cameraOn 1001 0" })
                if (student.delegate->has(line))
                    seen += std::string(seen.empty() ? "" : ", ") + "the student saw " + line;
            return seen;
        };
    };
    expectAllRefused({
        { "join as 01001, the teacher's id with a leading zero", lookAlike("01001") },
        { "join as 001001 and claim the teacher's state", lookAlike("001001") },
    });
    EXPECT_TRUE(teacher.engine->joinPhase() == JanusRtcEngine::JoinPhase::Joined);
    // Each classmate's room logs a look-alike at most once, however often it
    // is heard of (the lesson service may put him out before a room hears of
    // him at all).
    for (const char* id : { "01001", "001001" }) {
        std::string line = std::string("not a user id: \"") + id + "\"";
        auto lines = log().lines();
        EXPECT_LE(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(line) != std::string::npos; }), 2)
            << id;
    }
}

// While the teacher is not in the room, a student takes his id again and
// again with fresh accesses. Caught once, he gets no media access for a
// while, and the teacher, retrying once a second as his client does, is in
// within a few seconds and seen by his classmate.
TEST_F(HostileParticipantTest, TheOwnerOfAnIdGetsInWhileAStudentSpinsOnIt)
{
    auto classmate = joinMedia(access("731011"), 1011);
    std::atomic<bool> stop { false };
    std::atomic<int> accesses { 0 }, refused { 0 }, taken { 0 };
    std::thread spinner([&] {
        while (!stop) {
            ++accesses;
            auto grant = access("731010");
            std::string token = grant.value("sfu_token", "");
            if (token.empty()) {
                ++refused;
                continue;
            }
            nettest::RawJanusClient impostor(servers.sfu->url(), token);
            if (!impostor.start())
                continue;
            auto joined = impostor.request({ { "request", "join" }, { "ptype", "publisher" }, { "room", grant.value("sfu_room", "") },
                { "pin", grant.value("channel_key", "") }, { "id", "1001" }, { "token", token } });
            if (joined.contains("error_code"))
                continue;
            ++taken;
            // He stays until the watch puts him out, then comes back at once.
            for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                 !stop && std::chrono::steady_clock::now() < until && impostor.sessionAlive();)
                ;
        }
    });
    ASSERT_TRUE(waitUntil([&] { return taken > 0; }, 15)) << "the student never took the teacher's id";

    auto grant = access("731001");
    MediaParticipant teacher;
    teacher.engine = std::make_shared<JanusRtcEngine>(
        mediaAccessOf(grant), "app", teacher.delegate);
    auto started = std::chrono::steady_clock::now();
    auto lastTry = started;
    ASSERT_EQ(teacher.engine->joinChannel(grant.value("channel_key", ""), "lesson-9001", {}, 1001, nullptr), RtcError::Ok);
    // His client tries again once a second of real time.
    bool in = waitUntil([&] {
        if (std::chrono::steady_clock::now() - lastTry >= std::chrono::seconds(1)) {
            lastTry = std::chrono::steady_clock::now();
            advance(JanusRtcEngine::kRejoinInterval);
        }
        return teacher.delegate->has("join lesson-9001 1001");
    }, 30);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    bool seen = in && waitUntil([&] { return classmate.delegate->has("joinedOf 1001"); }, 15);
    stop = true;
    spinner.join();
    std::printf("the teacher was in after %.1f s; the student took his id %d times in %d accesses, %d of them refused\n",
        waited, taken.load(), accesses.load(), refused.load());
    EXPECT_TRUE(in) << "the teacher never got into the room";
    EXPECT_TRUE(seen) << "his classmate never saw him";
    EXPECT_EQ(taken, 1) << "caught once, the student got back in";
}

// The media server stops admitting every session's token while the
// connections hold (its tokens gone, as after a restart between two
// keepalives, or run out): every client finds its session refused, shows
// its link as down, takes a fresh access at once and is back in the room
// with the others.
TEST_F(HostileParticipantTest, RefusedSessionsTakeAFreshAccessAndMeetAgain)
{
    auto teacherGrant = access("731001");
    auto studentGrant = access("731011");
    auto teacher = joinMedia(teacherGrant, 1001);
    auto student = joinMedia(studentGrant, 1011);
    ASSERT_TRUE(waitUntil([&] { return student.delegate->has("joinedOf 1001") && teacher.delegate->has("joinedOf 1011"); }));
    // Both publish and receive each other: nothing more is asked of the
    // server but keepalives and polls.
    ASSERT_TRUE(waitUntil([&] {
        return log().contains("media room: the server's connection for 1001's media is up")
            && log().contains("media room: the server's connection for 1011's media is up");
    }, 20)) << log().joined();
    for (auto [participant, code] : { std::pair { &teacher, "731001" }, std::pair { &student, "731011" } })
        participant->engine->setAccessRenewal([this, code](std::function<void(std::optional<SfuAddress>)> done) {
            auto grant = access(code);
            done(mediaAccessOf(grant));
        });

    for (const auto* grant : { &teacherGrant, &studentGrant }) {
        Json request { { "janus", "remove_token" }, { "token", grant->value("sfu_token", "") }, { "transaction", "forget" },
            { "admin_secret", servers.sfu->adminSecret() } };
        auto answer = HttpTransfer::perform({ servers.sfu->adminUrl(), HttpMethod::Post, {}, request.dump(), 10 });
        ASSERT_NE(answer.body.find("success"), std::string::npos) << answer.body;
    }
    std::string down = "quality 0 " + std::to_string(JanusRtcEngine::kQualityDown) + " "
        + std::to_string(JanusRtcEngine::kQualityDown);
    EXPECT_TRUE(waitUntil([&] { return student.delegate->has(down) && teacher.delegate->has(down); }, 20))
        << "a client went on as if its session still held";
    // The pauses between tries go by on the test's clock.
    EXPECT_TRUE(waitUntil([&] {
        advance(JanusRtcEngine::kRejoinInterval);
        return student.delegate->has("rejoin lesson-9001 1011") && teacher.delegate->has("rejoin lesson-9001 1001")
            && student.delegate->count("joinedOf 1001") == 2 && teacher.delegate->count("joinedOf 1011") == 2;
    }, 30)) << testing::PrintToString(student.delegate->events);
    EXPECT_TRUE(log().contains("media engine: asking for a fresh access"));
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
    auto otherLessonsLogin = post("User/loginCode", R"({"code": "732001"})");
    std::string otherLessonsToken = otherLessonsLogin.value("data", Json::object()).value("token", "");
    ASSERT_FALSE(otherLessonsToken.empty()) << otherLessonsLogin.dump();
    expectAllRefused({
        { "read live tokens from the service's log (login, access, media renewal)",
            [&] {
                std::mutex linesMutex;
                std::vector<std::string> lines;
                service->setRequestLog([&](const std::string& line) {
                    std::lock_guard lock(linesMutex);
                    lines.push_back(line);
                });
                auto login = post("User/loginCode", R"({"code": "731011"})").value("data", Json::object());
                Json ask { { "meeting_id", "9001" }, { "token", login.value("token", "") } };
                auto granted = post("Meeting/userAccess", ask.dump()).value("data", Json::object());
                ask["sfu_token"] = granted.value("sfu_token", "");
                auto renewed = post("Meeting/userAccess", ask.dump()).value("data", Json::object());
                service->setRequestLog(nullptr);
                std::string logged;
                for (const auto& line : lines)
                    logged += line + "\n";
                if (renewed.value("sfu_token", "").empty() || logged.find("sfu_token") == std::string::npos)
                    return "no renewal was logged: " + logged;
                std::string leaked;
                for (const auto& secret : { std::string("731011"), login.value("token", ""), granted.value("sfu_token", ""),
                         granted.value("rtm_token", ""), renewed.value("sfu_token", "") })
                    if (!secret.empty() && logged.find(secret) != std::string::npos)
                        leaked += secret.substr(0, 6) + "... ";
                return leaked.empty() ? std::string() : "the log shows " + leaked + "\n" + logged;
            } },
        { "guess lesson codes from 300 addresses, 3 tries each",
            [&] {
                // The service's clock stands still, so that the share over
                // all sources does not free up while the row runs.
                auto frozen = unixSeconds() + 50000;
                service->setClock([frozen] { return frozen; });
                auto from = [](int i) { return "127.2." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250); };
                int judged = 0;
                for (int round = 0; round < 3; ++round)
                    for (int i = 0; i < 300; ++i)
                        judged += postFrom(from(i), "User/loginCode", "{\"code\": \"" + std::to_string(800000 + 3 * i + round) + "\"}")
                                      .find("Too many") == std::string::npos;
                // A user who has not mistyped still gets in with his right code.
                auto right = postFrom("127.2.9.9", "User/loginCode", R"({"code": "731011"})");
                service->setClock(nullptr);
                std::printf("wrong codes judged from 300 addresses trying 3 each: %d\n", judged);
                if (right.find("\"code\":0") == std::string::npos)
                    return "a right code was refused: " + right;
                return judged <= 300 + lessonservice::LoginAttempts::kWrongCodeBurst
                    ? std::string()
                    : std::to_string(judged) + " wrong codes judged";
            } },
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
                // However fast the tries run, the service may judge only the
                // free ones and one more each time a doubled wait has passed.
                auto began = unixSeconds();
                int judged = 0;
                auto judgedTry = [&](const std::string& code) {
                    auto answer = post("User/loginCode", Json { { "code", code } }.dump());
                    bool wasJudged = answer.value("msg", "").find("Too many") == std::string::npos;
                    judged += wasJudged ? 1 : 0;
                    return wasJudged;
                };
                for (int guess = 0; guess < 40; ++guess)
                    judgedTry(std::to_string(700000 + guess));
                judgedTry("731011");
                auto elapsed = unixSeconds() - began;
                int allowed = lessonservice::LoginAttempts::kFreeFailures;
                for (std::int64_t waited = 0, wait = 1; waited + wait <= elapsed; waited += wait, wait *= 2)
                    ++allowed;
                return judged <= allowed ? std::string()
                                         : std::to_string(judged) + " tries judged in " + std::to_string(elapsed) + " s";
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
        { "free his address's wait with 4,100 one-off addresses",
            [&] {
                // The service's clock stands still for the whole row, so that
                // his address waits throughout.
                auto frozen = unixSeconds() + 100000;
                service->setClock([frozen] { return frozen; });
                // His own address for this row: it stays waiting after it.
                const std::string his = "127.0.0.4";
                for (int i = 0; i <= lessonservice::LoginAttempts::kFreeFailures; ++i)
                    postFrom(his, "User/loginCode", R"({"code": "1"})");
                for (int i = 0; i < 4100; ++i)
                    postFrom("127.1." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250), "User/loginCode",
                        R"({"code": "2"})");
                auto right = postFrom(his, "User/loginCode", R"({"code": "731011"})");
                service->setClock(nullptr);
                return right.find("Too many") != std::string::npos ? std::string() : "his address was freed: " + right;
            } },
        { "flood the service's log with 1,000 calls that need no token",
            [&] {
                std::atomic<std::int64_t> lines { 0 };
                service->setRequestLog([&lines](const std::string&) { ++lines; });
                auto began = unixSeconds();
                for (int i = 0; i < 1000; ++i)
                    postFrom("127.0.0.5", "Log/agoraLog", R"({"action": "enter"})");
                auto elapsed = unixSeconds() - began;
                service->setRequestLog(nullptr);
                // Each second may add its rate and a note of what it left out.
                auto allowed = lessonservice::LogBudget::kLineBurst + (elapsed + 1) * (lessonservice::LogBudget::kLinesPerSecond + 1);
                return lines <= allowed ? std::string() : std::to_string(lines) + " lines logged in " + std::to_string(elapsed) + " s";
            } },
        { "flood the service's log from 120 addresses, 5 calls each",
            [&] {
                auto frozen = unixSeconds() + 150000;
                service->setClock([frozen] { return frozen; });
                std::atomic<std::int64_t> lines { 0 };
                std::atomic<std::int64_t> bytes { 0 };
                service->setRequestLog([&](const std::string& line) {
                    ++lines;
                    bytes += static_cast<std::int64_t>(line.size());
                });
                const std::string body = "{\"action\": \"" + std::string(300, 'a') + "\"}";
                for (int call = 0; call < 5; ++call)
                    for (int i = 0; i < 120; ++i)
                        postFrom("127.3.0." + std::to_string(1 + i), "Log/agoraLog", body);
                service->setRequestLog(nullptr);
                service->setClock(nullptr);
                std::printf("the log took %lld lines, %lld bytes from 120 addresses in one second of its clock\n",
                    static_cast<long long>(lines.load()), static_cast<long long>(bytes.load()));
                return lines <= lessonservice::LogBudget::kAllLineBurst && bytes <= lessonservice::LogBudget::kAllByteBurst
                    ? std::string()
                    : std::to_string(lines) + " lines, " + std::to_string(bytes) + " bytes logged";
            } },
        { "hold 256 slow connections (idle, trickling) from 8 addresses",
            [&] {
                const std::string kStartOfRequest = "POST /api/Init/getPCConfig HTTP/1.1\r\n";
                const std::string kHeaderLine = "X-Slow: 1\r\n";
                std::vector<int> slow;
                for (int i = 0; i < 256; ++i) {
                    int fd = connectFrom("127.0.0." + std::to_string(10 + i % 8));
                    if (fd < 0)
                        break;
                    if (i % 2 == 1)
                        ::send(fd, kStartOfRequest.data(), kStartOfRequest.size(), MSG_NOSIGNAL);
                    slow.push_back(fd);
                }
                // Until the service holds them all, or has closed one for its deadline.
                waitUntil([&] {
                    for (int fd : slow) {
                        pollfd closed { fd, POLLIN, 0 };
                        if (::poll(&closed, 1, 0) > 0)
                            return true;
                    }
                    return service->openConnections() >= slow.size();
                }, 60);
                for (std::size_t i = 1; i < slow.size(); i += 2)
                    ::send(slow[i], kHeaderLine.data(), kHeaderLine.size(), MSG_NOSIGNAL);
                auto asked = std::chrono::steady_clock::now();
                auto answer = post("Init/getPCConfig", "{}");
                std::printf("another user's answer with %zu slow connections open: %.3f s\n", slow.size(),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
                for (int fd : slow)
                    ::close(fd);
                return answer.value("code", -1) == 0 ? std::string() : "another user got " + answer.dump();
            } },
        { "hold every connection from 17 addresses while a logged-in user asks",
            [&] {
                auto login = post("User/loginCode", R"({"code": "731001"})").value("data", Json::object());
                std::vector<int> held;
                for (int i = 0; i < 17 * 64; ++i) {
                    int fd = connectFrom("127.4.0." + std::to_string(1 + i % 17));
                    if (fd >= 0)
                        held.push_back(fd);
                }
                waitUntil([&] { return service->openConnections() >= 1024; }, 60);
                int answered = 0;
                for (int ask = 0; ask < 5; ++ask) {
                    auto answer = post("Meeting/teacherAccess",
                        Json { { "meeting_id", "9001" }, { "token", login.value("token", "") } }.dump());
                    answered += answer.value("code", -1) == 0;
                }
                auto open = service->openConnections();
                for (int fd : held)
                    ::close(fd);
                std::printf("a logged-in user was answered %d of 5 times while %zu connections were held\n", answered, open);
                return answered == 5 ? std::string() : std::to_string(answered) + " of 5 answered";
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
        { "send a message of 100 KB to his lesson",
            [&] {
                // Acknowledged or cut off, the broker is done with it before the marker.
                attacker.publish(topic("channel/lesson-9001/from/1010"), std::string(100 * 1024, 'b'));
                teacher.publish(topic("online/1001"), "marker E");
                if (!student.receiveUntil(topic("online/1001")))
                    return std::string("the marker did not arrive");
                return anyOf(student, [](const auto& m) { return m.payload.size() > 64 * 1024; });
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
