// The media rooms against a stand-in for the media server's admin API that
// the test holds in the middle of a request, and against none at all.
#include "tools/lesson-service/LessonAnswers.h"
#include "tools/lesson-service/MediaRooms.h"
#include "tools/lesson-service/MediaRoomsState.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include <sys/stat.h>

using lessonservice::Json;
using lessonservice::MediaRooms;

namespace {

// Answers the admin API as a media server with no sessions would, except
// that a listing of the sessions (what a watch round starts with) waits
// until the test lets it go.
class HeldAdminApi {
public:
    HeldAdminApi()
    {
        m_server.Post(R"(/admin.*)", [this](const httplib::Request& request, httplib::Response& response) {
            Json call = Json::parse(request.body, nullptr, false);
            std::string kind = call.is_object() ? call.value("janus", std::string()) : std::string();
            Json answer { { "janus", "success" }, { "transaction", call.value("transaction", "") } };
            if (kind == "list_sessions") {
                answer["sessions"] = Json::array();
                // Spaces until released, so that the caller's read timeout
                // does not end the wait; then the answer.
                response.set_chunked_content_provider("application/json",
                    [this, body = answer.dump()](std::size_t, httplib::DataSink& sink) {
                        std::unique_lock lock(m_mutex);
                        m_listing = true;
                        m_changed.notify_all();
                        if (!m_changed.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_released; })) {
                            sink.write(" ", 1);
                            return true;
                        }
                        sink.write(body.data(), body.size());
                        sink.done();
                        return true;
                    });
                return;
            } else if (kind == "message_plugin") {
                std::string what = call["request"].value("request", std::string());
                answer["response"] = what == "exists" ? Json { { "videoroom", "success" }, { "exists", false } }
                                                      : Json { { "videoroom", what == "create" ? "created" : "success" },
                                                            { "participants", Json::array() } };
            }
            response.set_content(answer.dump(), "application/json");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~HeldAdminApi()
    {
        release();
        m_server.stop();
        m_thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/admin"; }
    bool waitUntilListing()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_listing; });
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    httplib::Server m_server;
    int m_port { 0 };
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_listing { false };
    bool m_released { false };
};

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
    HeldAdminApi api;
    MediaRooms rooms(settingsFor(api.url()));
    std::atomic<bool> watched { false };
    std::thread watch([&] {
        rooms.watchOnce(1000);
        watched = true;
    });
    ASSERT_TRUE(api.waitUntilListing());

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
    state.tokens["token-1"] = { "lesson-9001", "1001", 5000 };
    state.retired["token-0"] = { "lesson-9001", "1001", 9000 };
    ASSERT_TRUE(state.save(path, error)) << error;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto loaded = lessonservice::MediaRoomsState::load(path, error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->toJson(), state.toJson());

    struct Bad {
        const char* text;
    } bad[] = { { "" }, { "[]" }, { R"({"rooms": {"a": {"secret": ""}}})" }, { R"({"rooms": {"a": 1}})" },
        { R"({"tokens": {"t": {"room": "a", "user": 1001, "expires_at": 5}}})" },
        { R"({"retired": {"t": {"room": "a", "user": "1", "expires_at": "5"}}})" } };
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

} // namespace
