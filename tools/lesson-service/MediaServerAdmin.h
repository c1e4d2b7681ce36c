#pragma once

#include "tools/lesson-service/LessonFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lessonservice {

// The media server's admin API as the lesson service speaks it: one HTTP
// request per call, each with its own connection and a deadline, so that
// any thread may call it without a lock. It knows only the calls under way,
// so that a stop can end them (stopCalls()).
class MediaServerAdmin {
public:
    static constexpr const char* kVideoRoomPlugin = "janus.plugin.videoroom";
    // Seconds to connect, for each read, and for a whole call.
    static constexpr int kConnectSeconds { 2 };
    static constexpr int kReadSeconds { 5 };
    static constexpr int kCallSeconds { 8 };
    static constexpr std::size_t kMaxAnswerBytes { 16 * 1024 * 1024 };

    // `adminUrl`: "http://127.0.0.1:8645/admin"; `callSeconds`: the deadline of a whole call.
    MediaServerAdmin(std::string adminUrl, std::string adminSecret, int callSeconds = kCallSeconds);
    ~MediaServerAdmin();
    MediaServerAdmin(const MediaServerAdmin&) = delete;
    MediaServerAdmin& operator=(const MediaServerAdmin&) = delete;

    // One request below the admin path ("" or "/<session>[/<handle>]");
    // nothing, with `error` set, when there is no answer or the answer is not "success".
    std::optional<Json> call(const std::string& path, Json request, std::string& error) const;
    // A request to the video-room plugin; nothing for an error of the plugin's.
    std::optional<Json> roomRequest(Json request, std::string& error) const;

    // The server's sessions, and the handles of one.
    std::optional<std::vector<std::uint64_t>> sessions(std::string& error) const;
    std::optional<std::vector<std::uint64_t>> handles(std::uint64_t session, std::string& error) const;
    // Ends a session and everything in it.
    void destroySession(std::uint64_t session) const;

    // Ends every call under way at once, each as a call the server did not
    // answer, and refuses every later one; returns once they all have. A
    // stop uses it: a server that took a call and never answers would
    // otherwise hold the stop for the call's whole deadline.
    void stopCalls();

    const std::string& url() const { return m_url; }

private:
    struct CallsUnderWay;
    class CallUnderWay;

    std::string m_url;
    std::string m_secret;
    int m_callSeconds { kCallSeconds };
    std::string m_host; // "http://127.0.0.1:8645"
    std::string m_path; // "/admin"
    std::unique_ptr<CallsUnderWay> m_calls;
};

} // namespace lessonservice
