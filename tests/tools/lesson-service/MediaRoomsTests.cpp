// The media rooms against a stand-in for the media server's admin API that
// the test holds in the middle of a request, and against none at all.
#include "tests/support/Eventually.h"
#include "tests/tools/lesson-service/StandInAdminApi.h"
#include "tools/lesson-service/LessonAnswers.h"
#include "tools/lesson-service/MediaRoomName.h"
#include "tools/lesson-service/MediaRooms.h"
#include "tools/lesson-service/MediaRoomsState.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <sys/stat.h>

using lessonservice::Json;
using lessonservice::MediaRooms;

namespace {


using testsupport::eventually;

MediaRooms::Settings settingsFor(std::string adminUrl)
{
    MediaRooms::Settings settings;
    settings.adminUrl = std::move(adminUrl);
    settings.adminSecret = "admin-secret";
    settings.roomAdminKey = "room-key";
    return settings;
}

TEST(MediaRoomsTest, AnAdmissionGoesThroughWhileAWatchRoundWaitsOnTheMediaServer)
{
    // A listing of the sessions, what a watch round starts with, waits.
    lessontest::StandInAdminApi api([](const std::string& kind) { return kind == "list_sessions"; });
    MediaRooms rooms(settingsFor(api.url()));
    std::atomic<bool> watched { false };
    std::thread watch([&] {
        rooms.watchOnce(1000);
        watched = true;
    });
    ASSERT_TRUE(api.waitUntilHolding());

    auto admitted = std::async(std::launch::async, [&] {
        std::string error;
        return rooms.admit({ "lesson-1", "pin-1", 2 }, "1001", 1000, error);
    });
    // Generous: only a hang (the watch's lock held across its request) fails this.
    bool answered = admitted.wait_for(std::chrono::seconds(20)) == std::future_status::ready && !watched;
    api.release();
    watch.join();
    ASSERT_TRUE(answered) << "the admission waited for the watch round";
    auto admission = admitted.get();
    ASSERT_TRUE(admission);
    EXPECT_EQ(admission->expiresAt, 1000 + MediaRooms::kTokenLifetimeSeconds);
}

// Renewals of one token at once (the client's media and messaging paths
// both renew after a network drop) all get its one successor, also those
// that come while the first is still asking the media server for it. When
// the first fails, the token stays renewable and the others renew it once.
TEST(MediaRoomsTest, RenewalsOfOneTokenAtOnceAllGetItsOneSuccessor)
{
    struct Case {
        const char* what;
        bool firstRefused;
    } cases[] = {
        { "the first renewal's call answered", false },
        { "the first renewal's call refused", true },
    };
    const MediaRooms::Room room { "lesson-1", "pin-1", 2 };
    for (const auto& row : cases) {
        // Holds the server's call that stores the first renewal's token
        // (the first such call is the admission's own).
        std::atomic<int> tokensAdded { 0 };
        lessontest::StandInAdminApi api([&](const std::string& kind) { return kind == "add_token" && tokensAdded++ == 1; });
        MediaRooms rooms(settingsFor(api.url()));
        std::string error;
        auto admitted = rooms.admit(room, "1001", 1000, error);
        ASSERT_TRUE(admitted) << row.what << ": " << error;
        auto renew = [&] {
            std::string refusal;
            auto renewed = rooms.admit(room, "1001", 1000, refusal, admitted->token);
            return renewed ? renewed->token : "refused: " + refusal;
        };
        auto first = std::async(std::launch::async, renew);
        ASSERT_TRUE(api.waitUntilHolding()) << row.what;
        std::vector<std::future<std::string>> others;
        for (int i = 0; i < 7; ++i)
            others.push_back(std::async(std::launch::async, renew));
        // Each of the others is answered or waits for the first; only a
        // broken test reaches the bound.
        auto arrived = [&] {
            std::size_t answered = 0;
            for (auto& other : others)
                answered += other.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            return answered + rooms.admissionsWaitingForTheirTurn() == others.size();
        };
        eventually(arrived);
        if (row.firstRefused)
            api.releaseRefusing();
        else
            api.release();

        std::string firstAnswer = first.get();
        std::set<std::string> answers;
        for (auto& other : others)
            answers.insert(other.get());
        if (row.firstRefused)
            EXPECT_EQ(firstAnswer.rfind("refused: ", 0), 0u) << row.what << ": " << firstAnswer;
        else
            answers.insert(firstAnswer);
        EXPECT_EQ(answers.size(), 1u) << row.what << ": " << ::testing::PrintToString(answers);
        if (answers.size() != 1)
            continue;
        std::string successor = *answers.begin();
        EXPECT_EQ(successor.rfind("refused: ", 0), std::string::npos) << row.what << ": " << successor;
        EXPECT_NE(successor, admitted->token) << row.what;
        EXPECT_EQ(renew(), successor) << row.what << ": asked again later";
    }
}

// However a room's making ends (the media server refuses it, or it throws as
// memory or the random source running short would), the admission that waited
// on it is answered as if it had come first, and so is the next: each gets
// into the room, made then.
TEST(MediaRoomsTest, AnAdmissionWaitingOnARoomsFailedMakingMakesTheRoomItself)
{
    struct Case {
        const char* what;
        bool throws;
    } cases[] = {
        { "the making threw", true },
        { "the media server refused the making", false },
    };
    const MediaRooms::Room room { "lesson-1", "pin-1", 2 };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        lessontest::StandInAdminApi api([](const std::string&) { return false; });
        MediaRooms rooms(settingsFor(api.url()));
        std::atomic<int> makings { 0 };
        // The first making fails once another admission waits on it.
        rooms.setRoomMakingHook([&](const std::string&) {
            if (makings++ > 0)
                return;
            eventually([&] { return rooms.admissionsWaitingForRooms() > 0; });
            if (row.throws)
                throw std::bad_alloc();
            api.refuseRoomMakings(1);
        });
        auto admit = [&](const std::string& user) {
            std::string error;
            try {
                auto admitted = rooms.admit(room, user, 1000, error);
                return admitted ? std::string("admitted") : "refused: " + error;
            } catch (const std::bad_alloc&) {
                return std::string("ran short");
            }
        };
        auto first = std::async(std::launch::async, admit, "1001");
        ASSERT_TRUE(eventually([&] { return makings > 0; })) << "the room was never made";
        auto waiting = std::async(std::launch::async, admit, "1010");

        std::string firstAnswer = first.get();
        if (row.throws)
            EXPECT_EQ(firstAnswer, "ran short");
        else
            EXPECT_NE(firstAnswer.find("refused by the test"), std::string::npos) << firstAnswer;
        EXPECT_EQ(waiting.get(), "admitted") << "the admission that waited on the failed making";
        EXPECT_EQ(admit("1011"), "admitted") << "the next admission";
        EXPECT_TRUE(api.hasRoom(room.name));
        EXPECT_EQ(makings.load(), 2) << "the room is made once after the failure";
    }
}

// A media server that answers a byte at a time holds a call no longer than
// its deadline, whatever each read's own.
TEST(MediaRoomsTest, AnAdminCallEndsAtItsDeadlineWhileTheServerTrickles)
{
    lessontest::StandInAdminApi api([](const std::string& kind) { return kind == "list_sessions"; });
    auto settings = settingsFor(api.url());
    settings.adminCallSeconds = 1;
    MediaRooms rooms(settings);
    auto watched = std::async(std::launch::async, [&] { rooms.watchOnce(1000); });
    ASSERT_TRUE(api.waitUntilHolding());
    // Generous: only a call that never ends fails this.
    bool ended = watched.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    api.release();
    EXPECT_TRUE(ended) << "the call waited for the trickling server";
}

// Picks the calls of one kind, or the video room's requests of one name.
std::function<bool(const Json&)> callsOf(std::string kind)
{
    return [kind](const Json& call) { return call.value("janus", "") == kind; };
}
std::function<bool(const Json&)> roomRequestsOf(std::string request)
{
    return [request](const Json& call) {
        return call.value("janus", "") == "message_plugin" && call.contains("request") && call["request"].is_object()
            && call["request"].value("request", "") == request;
    };
}

// A media server that answers well-formed JSON of a shape it should not
// costs the one admission: it is refused and says why, or, where the call
// was only a courtesy (removing a participant left under the user's id),
// goes on without it. Nothing throws, and once the server answers as it
// should the next admission goes through.
TEST(MediaRoomsTest, AnAdmissionAnsweredInAnUnexpectedShapeIsRefusedPlainly)
{
    struct Case {
        const char* what;
        std::function<bool(const Json&)> which;
        const char* body;
        bool admitted;
    } cases[] = {
        { "a token's storing answered with a numeric kind", callsOf("add_token"), R"({"janus": 1})", false },
        { "a token's storing answered with a kind in a list", callsOf("add_token"), R"({"janus": ["success"]})", false },
        { "the room's existence answered with a text response", roomRequestsOf("exists"),
            R"({"janus": "success", "response": "yes"})", false },
        { "the room's existence answered with no response", roomRequestsOf("exists"), R"({"janus": "success"})", false },
        { "the room's existence answered as a text", roomRequestsOf("exists"),
            R"({"janus": "success", "response": {"videoroom": "success", "exists": "yes"}})", false },
        { "the room's making refused with an error that is not text", roomRequestsOf("create"),
            R"({"janus": "success", "response": {"videoroom": "event", "error_code": 427, "error": {"reason": "taken"}}})", false },
        { "the token's admission to the room refused with a numeric error", roomRequestsOf("allowed"),
            R"({"janus": "success", "response": {"error_code": "426", "error": 426}})", false },
        { "the room's participants answered with a numeric response", roomRequestsOf("listparticipants"),
            R"({"janus": "success", "response": 5})", true },
    };
    const MediaRooms::Room room { "lesson-1", "pin-1", 2 };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        lessontest::StandInAdminApi api([](const std::string&) { return false; });
        api.setRawAnswer(row.which, row.body);
        MediaRooms rooms(settingsFor(api.url()));
        std::string error;
        std::optional<MediaRooms::Admission> admitted;
        EXPECT_NO_THROW(admitted = rooms.admit(room, "1001", 1000, error));
        EXPECT_EQ(admitted.has_value(), row.admitted) << error;
        EXPECT_EQ(error.empty(), row.admitted) << error;

        api.setRawAnswer({});
        error.clear();
        EXPECT_TRUE(rooms.admit(room, "1001", 1001, error)) << "answered as it should: " << error;
    }
}

// A watch round that reads answers of a shape the media server should not
// give ends as if that call had failed; nothing it misread is taken as
// checked, so the next round, answered as it should, still removes a
// participant publishing under another's id.
TEST(MediaRoomsTest, AWatchRoundAnsweredInAnUnexpectedShapeEndsAndTheNextOneStillChecks)
{
    const MediaRooms::Room room { "lesson-1", "pin-1", 2 };
    struct Case {
        const char* what;
        const char* kind;
        std::string body;
    } cases[] = {
        { "the sessions listed under a numeric kind", "list_sessions", R"({"janus": 7})" },
        { "the handles listed under a boolean kind", "list_handles", R"({"janus": false})" },
        { "a handle's information that is text", "handle_info", R"({"janus": "success", "info": "in a room"})" },
        { "a handle's plugin that is a number", "handle_info", R"({"janus": "success", "info": {"plugin": 7}})" },
        { "a handle's role in its room that is a number", "handle_info",
            R"({"janus": "success", "info": {"token": "<token>", "plugin": "janus.plugin.videoroom",
                "plugin_specific": {"type": 5, "room": ")"
                + room.name + R"(", "id": "1002"}}})" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        lessontest::StandInAdminApi api([](const std::string&) { return false; });
        MediaRooms rooms(settingsFor(api.url()));
        std::string error;
        auto admitted = rooms.admit(room, "1001", 1000, error);
        ASSERT_TRUE(admitted) << error;
        // 1001's token, publishing as 1002.
        api.addSession(1, { { 11, admitted->token, room.name, "1002" } });
        // Given with the token of his room, the handle would pass as no publisher's.
        std::string body = row.body;
        if (auto at = body.find("<token>"); at != std::string::npos)
            body.replace(at, 7, admitted->token);
        api.setRawAnswer(callsOf(row.kind), body);
        EXPECT_NO_THROW(rooms.watchOnce(1000));
        EXPECT_TRUE(api.hasSession(1)) << "removed on an answer the round could not read";

        api.setRawAnswer({});
        EXPECT_NO_THROW(rooms.watchOnce(1001));
        EXPECT_FALSE(api.hasSession(1)) << "the impostor was not removed once the server answered as it should";
        EXPECT_EQ(rooms.impostorsRemoved(), 1) << "one impostor's session, ended once";
    }
}

constexpr const char* kRoomsLesson = R"({
    "codes": {"1": {"user_id": "1001", "user_type": "1", "meeting_id": "9001"}},
    "meetings": {"9001": {"channel_name": "lesson-9001", "channel_key": "key-9001", "teacher_id": "1001",
                          "user_list": [{"uid": "1001"}]}}
})";

// Asked for the media access alone, a failed admission is a failure; the
// lesson's own access goes on without the media and says why.
TEST(MediaRoomsTest, AnAccessTheMediaServerCannotAdmitSaysSo)
{
    std::string error;
    auto lesson = lessonservice::LessonFile::parse(kRoomsLesson, error);
    ASSERT_TRUE(lesson) << error;
    lessonservice::LessonAnswers answers(*lesson, 1000);
    // Nothing listens on port 1.
    answers.setMediaRooms(std::make_shared<MediaRooms>(settingsFor("http://127.0.0.1:1/admin")));
    std::string login = answers.issueLoginToken("1001", 1000);
    struct Case {
        Json body;
        int code;
    } cases[] = {
        { { { "meeting_id", "9001" }, { "token", login }, { "sfu_token", "" } }, lessonservice::LessonAnswers::mediaUnavailableCode },
        { { { "meeting_id", "9001" }, { "token", login }, { "sfu_token", "an-old-one" } },
            lessonservice::LessonAnswers::mediaUnavailableCode },
        { { { "meeting_id", "9001" }, { "token", login } }, 0 },
    };
    for (const auto& row : cases) {
        auto answer = answers.answer("Meeting/userAccess", row.body.dump(), 1000);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->value("code", -1), row.code) << answer->dump();
        Json data = answer->value("data", Json::object());
        EXPECT_FALSE(data.contains("sfu_token")) << answer->dump();
        EXPECT_EQ(data.contains("channel_name"), row.code == 0) << answer->dump();
        EXPECT_EQ(data.contains("sfu_error"), row.code == 0) << answer->dump();
    }
}

TEST(MediaRoomsStateTest, IsKeptInAPrivateFileAndReadBackWholeAndBadFilesAreRefused)
{
    auto folder = std::filesystem::temp_directory_path() / ("media-rooms-state-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto path = folder / "rooms";
    std::string error;
    auto empty = lessonservice::MediaRoomsState::load(path, error);
    ASSERT_TRUE(empty) << "a missing file is a first run: " << error;
    EXPECT_TRUE(empty->rooms.empty());

    lessonservice::MediaRoomsState state;
    state.rooms["lesson-9001"] = { "secret-1", 4 };
    state.tokens["token-1"] = { "lesson-9001", "1001", 5000, "token-2" };
    state.tokens["token-2"] = { "lesson-9001", "1001", 9000 };
    state.retired["token-0"] = { "lesson-9001", "1001", 9000 };
    state.roomNameKey = "name-key";
    state.sessions[4503599627370497] = "token-2";
    state.checkedHandles = { 7, 4503599627370499 };
    ASSERT_TRUE(state.save(path, error)) << error;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto loaded = lessonservice::MediaRoomsState::load(path, error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->toJson(), state.toJson());
    EXPECT_EQ(loaded->sessions, state.sessions);
    EXPECT_EQ(loaded->checkedHandles, state.checkedHandles);

    // A state written before the sessions were kept knows of none.
    {
        std::ofstream out(path);
        out << R"({"rooms": {"lesson-9001": {"secret": "secret-1"}}, "tokens": {}, "retired": {}})";
    }
    auto older = lessonservice::MediaRoomsState::load(path, error);
    ASSERT_TRUE(older) << error;
    EXPECT_EQ(older->rooms.at("lesson-9001").secret, "secret-1");
    EXPECT_TRUE(older->sessions.empty());
    EXPECT_TRUE(older->checkedHandles.empty());

    struct Bad {
        const char* text;
    } bad[] = { { "" }, { "[]" }, { R"({"rooms": {"a": {"secret": ""}}})" }, { R"({"rooms": {"a": 1}})" },
        { R"({"tokens": {"t": {"room": "a", "user": 1001, "expires_at": 5}}})" },
        { R"({"retired": {"t": {"room": "a", "user": "1", "expires_at": "5"}}})" },
        { R"({"tokens": {"t": {"room": "a", "user": "1", "expires_at": 5, "renewed_to": 7}}})" },
        { R"({"room_name_key": 7})" }, { R"({"sessions": {"12x": "t"}})" }, { R"({"sessions": {"12": 5}})" },
        { R"({"sessions": []})" }, { R"({"checked_handles": [-1]})" }, { R"({"checked_handles": {"1": 2}})" } };
    for (const auto& row : bad) {
        {
            std::ofstream out(path);
            out << row.text;
        }
        EXPECT_FALSE(lessonservice::MediaRoomsState::load(path, error)) << row.text;
        EXPECT_FALSE(error.empty()) << row.text;
    }
    std::filesystem::remove_all(folder);
}

// A lesson's media room is named so that knowing the channel is not enough
// to name it (the media server lists any named room's participants), yet
// the same across restarts of the service on its state file.
TEST(MediaRoomsTest, NamesEachLessonsRoomUnderAKeyKeptInTheStateFile)
{
    auto folder = std::filesystem::temp_directory_path() / ("media-room-names-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto settings = settingsFor("http://127.0.0.1:1/admin");
    settings.stateFile = folder / "rooms";
    std::string error;
    std::string first;
    struct stat info {};
    {
        MediaRooms rooms(settings);
        ASSERT_TRUE(rooms.restore(error)) << error;
        // Before any name made with it is answered.
        ASSERT_EQ(::stat(settings.stateFile.c_str(), &info), 0) << "the key is kept from the first start";
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        first = rooms.roomNameOf("lesson-9001");
    }
    auto nowhere = settings;
    nowhere.stateFile = folder / "gone" / "rooms";
    EXPECT_FALSE(MediaRooms(nowhere).restore(error)) << "started on a key it cannot keep";
    EXPECT_NE(error.find("cannot keep"), std::string::npos) << error;

    {
        MediaRooms restarted(settings);
        ASSERT_TRUE(restarted.restore(error)) << error;
        auto elsewhere = settingsFor("http://127.0.0.1:1/admin");
        elsewhere.stateFile = folder / "other-rooms";
        MediaRooms otherService(elsewhere);
        ASSERT_TRUE(otherService.restore(error)) << error;

        EXPECT_TRUE(first.starts_with("lesson-9001-")) << first;
        EXPECT_EQ(first.size(), std::string("lesson-9001-").size() + 32) << first;
        EXPECT_EQ(restarted.roomNameOf("lesson-9001"), first);
        EXPECT_NE(restarted.roomNameOf("lesson-9002"), first);
        EXPECT_NE(restarted.roomNameOf("lesson-9002").substr(12), first.substr(12)) << "the suffix depends on the channel";
        // Another key (another service's state) names the same channel otherwise.
        EXPECT_NE(otherService.roomNameOf("lesson-9001"), first);
        otherService.flushState();
    }
    EXPECT_EQ(lessonservice::mediaRoomName("lesson-9001", "key"), lessonservice::mediaRoomName("lesson-9001", "key"));
    EXPECT_NE(lessonservice::mediaRoomName("lesson-9001", "key"), lessonservice::mediaRoomName("lesson-9001", "kez"));
    std::filesystem::remove_all(folder);
}

} // namespace
