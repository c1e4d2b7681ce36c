#pragma once

#include "platform/foundation/Json.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace lessontest {

// A stand-in for the media server's admin API that answers as a server
// would that holds the rooms made through it and the sessions a test gives
// it (a request about a room it never made is refused, as "No such room"), except that the calls `held` picks (by their "janus" kind) wait until
// the test releases them (with their answers, or refused). A held call sends a space now and then meanwhile,
// so that the caller's read timeout never ends the wait: the test sees the
// order of events, whatever the machine's speed.
class StandInAdminApi {
public:
    using Held = std::function<bool(const std::string& kind)>;
    // A handle of a session on the stand-in: the token it was attached with,
    // and the room it publishes in under `publisherId` (or, as another
    // `type`, takes part in; of no type, it is in no room yet).
    struct Handle {
        std::uint64_t id { 0 };
        std::string token;
        std::string room;
        std::string publisherId;
        std::string type { "publisher" };
    };

    explicit StandInAdminApi(Held held)
        : m_held(std::move(held))
    {
        m_server.Post(R"(/admin.*)", [this](const httplib::Request& request, httplib::Response& response) {
            auto call = platform::Json::parse(request.body, nullptr, false);
            std::string kind = call.is_object() ? call.value("janus", std::string()) : std::string();
            std::function<void(const platform::Json&)> observer;
            {
                std::lock_guard lock(m_mutex);
                observer = m_observer;
            }
            if (observer && call.is_object())
                observer(call);
            auto body = rawAnswerTo(call).value_or(answerTo(request.path, call, kind).dump());
            if (!m_held(kind)) {
                response.set_content(body, "application/json");
                return;
            }
            response.set_chunked_content_provider("application/json", [this, body, call](std::size_t, httplib::DataSink& sink) {
                std::unique_lock lock(m_mutex);
                m_holding = true;
                m_changed.notify_all();
                if (!m_changed.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_released; })) {
                    sink.write(" ", 1);
                    return true;
                }
                std::string answer = m_refuseHeld ? refusalOf(call).dump() : body;
                sink.write(answer.data(), answer.size());
                sink.done();
                return true;
            });
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() does nothing to a server that is not listening yet, and the
        // end of a short test would then wait for ever on its thread.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_port > 0 && !m_server.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~StandInAdminApi()
    {
        release();
        m_server.stop();
        m_thread.join();
    }
    StandInAdminApi(const StandInAdminApi&) = delete;
    StandInAdminApi& operator=(const StandInAdminApi&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/admin"; }
    // Whether a held call came (the bound only keeps a broken test from hanging).
    bool waitUntilHolding()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_holding; });
    }
    // Lets every held call go, and holds none from now on.
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    // The same, but the held calls are answered with a refusal.
    void releaseRefusing()
    {
        std::lock_guard lock(m_mutex);
        m_refuseHeld = true;
        m_released = true;
        m_changed.notify_all();
    }
    // Called with every call, on the stand-in's thread, before it is answered.
    void setObserver(std::function<void(const platform::Json& call)> observer)
    {
        std::lock_guard lock(m_mutex);
        m_observer = std::move(observer);
    }
    // A session a participant opened, with its handles.
    void addSession(std::uint64_t session, std::vector<Handle> handles)
    {
        std::lock_guard lock(m_mutex);
        m_sessions[session] = std::move(handles);
    }
    // Answers the listing of the session's handles with an error, as a
    // server too busy to answer in time, until told otherwise.
    void refuseHandlesOf(std::uint64_t session, bool refused)
    {
        std::lock_guard lock(m_mutex);
        if (refused)
            m_refusedHandles.insert(session);
        else
            m_refusedHandles.erase(session);
    }
    // Whether the session is still there (nobody ended it).
    bool hasSession(std::uint64_t session) const
    {
        std::lock_guard lock(m_mutex);
        return m_sessions.contains(session);
    }
    // Whether a handle publishes in `room` under `id` (nobody kicked it, nor
    // ended its session).
    bool publishes(const std::string& room, const std::string& id) const
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [session, handles] : m_sessions)
            for (const auto& handle : handles)
                if (handle.room == room && handle.type == "publisher" && handle.publisherId == id)
                    return true;
        return false;
    }
    // Refuses the next `count` requests to make a room, as a server that
    // cannot make it now.
    void refuseRoomMakings(int count)
    {
        std::lock_guard lock(m_mutex);
        m_roomMakingsToRefuse = count;
    }
    // Whether a room of that name was made through the stand-in.
    bool hasRoom(const std::string& room) const
    {
        std::lock_guard lock(m_mutex);
        return m_rooms.contains(room);
    }
    // Answers the calls `which` picks with `body` as it stands (well-formed
    // JSON of a shape the server would not give), until cleared with an
    // empty `which`; they change nothing on the stand-in.
    void setRawAnswer(std::function<bool(const platform::Json& call)> which, std::string body = {})
    {
        std::lock_guard lock(m_mutex);
        m_rawAnswerTo = std::move(which);
        m_rawAnswer = std::move(body);
    }

private:
    static platform::Json refusalOf(const platform::Json& call)
    {
        return { { "janus", "error" }, { "transaction", call.is_object() ? call.value("transaction", "") : std::string() },
            { "error", { { "code", 490 }, { "reason", "refused by the test" } } } };
    }
    std::optional<std::string> rawAnswerTo(const platform::Json& call)
    {
        std::lock_guard lock(m_mutex);
        if (m_rawAnswerTo && call.is_object() && m_rawAnswerTo(call))
            return m_rawAnswer;
        return std::nullopt;
    }
    platform::Json answerTo(const std::string& path, const platform::Json& call, const std::string& kind)
    {
        platform::Json answer { { "janus", "success" },
            { "transaction", call.is_object() ? call.value("transaction", "") : std::string() } };
        // "/admin[/<session>[/<handle>]]"
        std::vector<std::uint64_t> ids;
        for (auto at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
            ids.push_back(std::strtoull(path.c_str() + at + 1, nullptr, 10));
        std::lock_guard lock(m_mutex);
        if (kind == "list_sessions") {
            answer["sessions"] = platform::Json::array();
            for (const auto& [session, handles] : m_sessions)
                answer["sessions"].push_back(session);
        } else if (kind == "list_handles" && !ids.empty() && m_refusedHandles.contains(ids[0])) {
            answer = { { "janus", "error" }, { "error", { { "code", 490 }, { "reason", "busy" } } } };
        } else if (kind == "list_handles" && !ids.empty()) {
            answer["handles"] = platform::Json::array();
            if (auto session = m_sessions.find(ids[0]); session != m_sessions.end())
                for (const auto& handle : session->second)
                    answer["handles"].push_back(handle.id);
        } else if (kind == "handle_info" && ids.size() == 2) {
            answer["info"] = platform::Json::object();
            if (auto session = m_sessions.find(ids[0]); session != m_sessions.end())
                for (const auto& handle : session->second)
                    if (handle.id == ids[1]) {
                        // A handle of no type is attached but in no room yet.
                        platform::Json state = platform::Json::object();
                        if (!handle.type.empty())
                            state = { { "type", handle.type }, { "room", handle.room } };
                        if (handle.type == "publisher")
                            state["id"] = handle.publisherId;
                        answer["info"] = { { "token", handle.token }, { "plugin", "janus.plugin.videoroom" },
                            { "plugin_specific", state } };
                    }
        } else if (kind == "destroy_session" && !ids.empty()) {
            m_sessions.erase(ids[0]);
        } else if (kind == "message_plugin") {
            platform::Json request = call.value("request", platform::Json::object());
            std::string what = request.value("request", std::string());
            std::string room = request.value("room", std::string());
            if (what == "create" && m_roomMakingsToRefuse > 0) {
                --m_roomMakingsToRefuse;
                answer["response"] = { { "videoroom", "event" }, { "error_code", 490 }, { "error", "refused by the test" } };
                return answer;
            }
            if (what == "create") {
                m_rooms.insert(room);
            } else if (what != "exists" && !m_rooms.contains(room)) {
                answer["response"] = { { "videoroom", "event" }, { "error_code", 426 }, { "error", "No such room (" + room + ")" } };
                return answer;
            }
            // The publishers in the room are its participants; a kick puts
            // out whoever publishes under the id by the time it comes.
            platform::Json participants = platform::Json::array();
            for (auto& [session, handles] : m_sessions) {
                if (what == "kick")
                    std::erase_if(handles, [&](const Handle& handle) {
                        return handle.room == room && handle.type == "publisher" && handle.publisherId == request.value("id", "");
                    });
                for (const auto& handle : handles)
                    if (handle.room == room && handle.type == "publisher")
                        participants.push_back({ { "id", handle.publisherId } });
            }
            answer["response"] = what == "exists"
                ? platform::Json { { "videoroom", "success" }, { "exists", m_rooms.contains(room) } }
                : platform::Json { { "videoroom", what == "create" ? "created" : "success" }, { "participants", participants } };
        }
        return answer;
    }

    Held m_held;
    httplib::Server m_server;
    int m_port { 0 };
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding { false };
    bool m_released { false };
    std::function<void(const platform::Json&)> m_observer;
    std::map<std::uint64_t, std::vector<Handle>> m_sessions;
    bool m_refuseHeld { false };
    std::set<std::string> m_rooms; // made so far
    int m_roomMakingsToRefuse { 0 };
    std::set<std::uint64_t> m_refusedHandles;
    std::function<bool(const platform::Json&)> m_rawAnswerTo;
    std::string m_rawAnswer;
};

} // namespace lessontest
