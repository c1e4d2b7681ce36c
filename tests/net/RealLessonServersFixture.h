#pragma once

// The lesson's servers as the run command starts them, each a program of its
// own: the lesson service, a broker on the files the service writes, and a
// media server whose admin API the service reaches through a relay the test
// can hold. The participants are bare clients that speak to them as the
// client does.
#include "platform/foundation/Json.h"
#include "platform/net/HttpTransfer.h"
#include "tests/net/MediaServerAdminRelay.h"
#include "tests/net/RawJanusClient.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/lesson/LessonFiles.h"
#include "tests/support/net/BrokerLogIn.h"
#include "tests/support/net/JanusServer.h"
#include "tests/support/net/LessonServiceProcess.h"
#include "tests/support/net/MosquittoBroker.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace nettest {

// The service's clock: whole seconds of the system's.
inline std::int64_t unixSecondsNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The media token a lesson access answered; empty when it handed out none.
inline std::string mediaTokenOf(const platform::Json& answer)
{
    return answer.value("code", -1) == 0 ? answer.value("data", platform::Json::object()).value("sfu_token", "") : std::string();
}

// The second (of the service's clock) the service dates an answer by: when
// its request came.
inline std::int64_t askedAt(const platform::Json& answer)
{
    std::string time = answer.value("time", "");
    std::int64_t seconds = 0;
    std::from_chars(time.data(), time.data() + time.size(), seconds);
    return seconds;
}

// A participant as his client holds him: his login, and what his last
// lesson access handed out.
struct LessonParticipant {
    explicit LessonParticipant(std::string id)
        : user(std::move(id))
    {
    }

    std::string user;
    std::string login;
    std::string messagingToken;
    std::string mediaToken;
    std::string room;
    std::string pin;
};

class RealLessonServersTest : public testsupport::ProcessFixture {
protected:
    using Json = platform::Json;

    void SetUp() override
    {
        ProcessFixture::SetUp();
        ASSERT_TRUE(sfu.isRunning()) << sfu.log();
        m_state = tempDir() / "state";
        std::filesystem::create_directories(m_state);
        ::chmod(m_state.c_str(), 0700);
        writeSecret(m_state / "sfu-admin-secret", sfu.adminSecret());
        writeSecret(m_state / "sfu-room-key", sfu.roomAdminKey());
        relay = std::make_unique<MediaServerAdminRelay>(sfu.adminUrl());
        ASSERT_FALSE(relay->url().empty());
        // As the run command's broker: on the files the service writes.
        int brokerPort = broker.reservePort();
        broker.useFilesOf(m_state / "broker-passwords", m_state / "broker-acl");
        service = std::make_unique<testsupport::LessonServiceProcess>(LESSON_SERVICE_PROGRAM,
            std::vector<std::string> { "--lesson", testsupport::RoomLessons::path().string(), "--broker",
                "mqtt://127.0.0.1:" + std::to_string(brokerPort), "--sfu", sfu.url(), "--sfu-admin", relay->url(),
                "--sfu-admin-secret-file", (m_state / "sfu-admin-secret").string(), "--sfu-room-key-file",
                (m_state / "sfu-room-key").string(), "--sfu-rooms-file", (m_state / "sfu-rooms").string(),
                "--login-tokens-file", (m_state / "login-tokens").string(), "--messaging-tokens-file",
                (m_state / "messaging-tokens").string(), "--broker-password-file", (m_state / "broker-passwords").string(),
                "--broker-acl-file", (m_state / "broker-acl").string() },
            m_state / "service.log");
        ASSERT_TRUE(service->start()) << service->error();
        ASSERT_TRUE(broker.start()) << broker.error();
    }
    void TearDown() override
    {
        service.reset();
        relay.reset();
        ProcessFixture::TearDown();
    }

    static void writeSecret(const std::filesystem::path& path, const std::string& secret)
    {
        std::ofstream(path) << secret << "\n";
        ::chmod(path.c_str(), 0600);
    }

    Json post(const std::string& path, const Json& body)
    {
        auto response = platform::HttpTransfer::perform({ service->baseUrl() + path, platform::HttpMethod::Post,
            { { "Content-Type", "application/json" } }, body.dump(), 20 });
        auto answer = platform::parseJson(response.body);
        return answer && answer->is_object() ? *answer : Json::object();
    }
    // Logs in with the lesson code ("73" and the user id); the login's answer.
    Json logIn(LessonParticipant& participant)
    {
        auto answer = post("User/loginCode", { { "code", "73" + participant.user } });
        participant.login = answer.value("data", Json::object()).value("token", "");
        return answer;
    }
    // Takes the lesson access, renewing his media token when `renewing`;
    // the access's answer, whose credentials he holds from now on.
    Json access(LessonParticipant& participant, bool renewing = false)
    {
        Json body { { "meeting_id", testsupport::RoomLessons::SmallClassMeeting }, { "token", participant.login } };
        if (renewing)
            body["sfu_token"] = participant.mediaToken;
        auto answer = post("Meeting/userAccess", body);
        Json data = answer.value("data", Json::object());
        if (answer.value("code", -1) == 0) {
            participant.messagingToken = data.value("rtm_token", "");
            participant.mediaToken = data.value("sfu_token", "");
            participant.room = data.value("sfu_room", "");
            participant.pin = data.value("channel_key", "");
        }
        return answer;
    }
    // How the broker answers his log-in with the messaging token he holds.
    std::string brokerLogIn(const LessonParticipant& participant)
    {
        using Answer = testsupport::BrokerLogIn::Answer;
        switch (testsupport::BrokerLogIn { "127.0.0.1", broker.port(), participant.user, participant.messagingToken, {}, {} }
                    .logInAndDrop()) {
        case Answer::Accepted:
            return "accepted";
        case Answer::Refused:
            return "refused";
        case Answer::Closed:
            break;
        }
        return "closed unanswered";
    }
    // His program's session in the media room, publishing under `id` (his
    // own unless named).
    std::unique_ptr<RawJanusClient> joinMedia(const LessonParticipant& participant, const std::string& id = {})
    {
        auto client = std::make_unique<RawJanusClient>(sfu.url(), participant.mediaToken);
        EXPECT_TRUE(client->start()) << participant.user << ": " << client->error();
        auto joined = client->request({ { "request", "join" }, { "ptype", "publisher" }, { "room", participant.room },
            { "pin", participant.pin }, { "id", id.empty() ? participant.user : id }, { "token", participant.mediaToken } });
        EXPECT_FALSE(joined.contains("error_code")) << participant.user << ": " << joined.dump();
        return client;
    }
    bool inMediaRoom(const LessonParticipant& participant)
    {
        auto ids = sfu.participants(participant.room);
        return ids && std::find(ids->begin(), ids->end(), participant.user) != ids->end();
    }
    // Logs him in, takes the lesson access and joins the media room, and
    // lets the watch see his session, as it does within a moment of the join
    // (a wait, not a check: an older service never says so). Nothing when
    // he did not get in.
    std::unique_ptr<RawJanusClient> inTheMediaRoomSeenByTheWatch(LessonParticipant& participant)
    {
        if (logIn(participant).value("code", -1) != 0 || access(participant).value("code", -1) != 0)
            return nullptr;
        auto media = joinMedia(participant);
        if (!waitUntil([&] { return inMediaRoom(participant); }, 20))
            return nullptr;
        auto session = std::to_string(media->session());
        waitUntil([&] { return roomsOnDisk().value("sessions", Json::object()).contains(session); }, 20);
        return media;
    }
    // Whether his session and his place in the room are still there (asked
    // again for a while: a server slow to answer is not a session ended).
    bool stillThere(const LessonParticipant& participant, RawJanusClient& media)
    {
        return waitUntil([&] { return inMediaRoom(participant) && media.sessionAlive(); }, 20);
    }
    // Whether the media server opens a session for `token`: asked again
    // while it does not answer at all, so that a slow server is not taken
    // for a refusal.
    bool opensASession(const std::string& token)
    {
        std::optional<bool> opened;
        waitUntil([&] {
            RawJanusClient client(sfu.url(), token);
            if (client.start(RawJanusClient::Attach::Nothing))
                opened = true;
            else if (client.error() != "{}")
                opened = false;
            return opened.has_value();
        }, 60);
        EXPECT_TRUE(opened) << "the media server never answered";
        return opened.value_or(false);
    }
    // The lines of the service's log from byte `from` on that hold `text`.
    std::vector<std::string> serviceLogLinesWith(const std::string& text, std::size_t from)
    {
        std::vector<std::string> lines;
        std::string log = service->log();
        for (auto at = log.find(text, from); at != std::string::npos; at = log.find(text, at + text.size())) {
            auto start = log.rfind('\n', at);
            start = start == std::string::npos ? 0 : start + 1;
            lines.push_back(log.substr(start, log.find('\n', at) - start));
        }
        return lines;
    }
    // What the service keeps of its media rooms, as it is on disk now.
    Json roomsOnDisk()
    {
        std::ifstream file(m_state / "sfu-rooms");
        std::stringstream text;
        text << file.rdbuf();
        return platform::parseJson(text.str()).value_or(Json::object());
    }
    // Returns once the service's watch has judged every session on the media
    // server after this call: a session opened now with no handle ends after
    // a few seconds, in a round that judges all the others too.
    void waitForAWholeWatchRound(const LessonParticipant& someone)
    {
        RawJanusClient empty(sfu.url(), someone.mediaToken);
        ASSERT_TRUE(empty.start(RawJanusClient::Attach::Nothing)) << empty.error();
        ASSERT_TRUE(waitUntil([&] { return !empty.sessionAlive(); }, 60)) << "the watch never ran";
    }

    testsupport::JanusServer sfu { testsupport::JanusServer::Access::LessonService };
    testsupport::MosquittoBroker broker { {} };
    std::unique_ptr<MediaServerAdminRelay> relay;
    std::unique_ptr<testsupport::LessonServiceProcess> service;
    std::filesystem::path m_state;
};

} // namespace nettest
