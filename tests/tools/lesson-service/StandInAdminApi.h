#pragma once

#include "platform/foundation/Json.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace lessontest {

// A stand-in for the media server's admin API that answers as a server with
// no sessions would (a room it made exists), except that the calls `held`
// picks (by their "janus" kind) wait until the test releases them. A held call sends a space now and
// then meanwhile, so that the caller's read timeout never ends the wait: the
// test sees the order of events, whatever the machine's speed.
class StandInAdminApi {
public:
    using Held = std::function<bool(const std::string& kind)>;

    explicit StandInAdminApi(Held held)
        : m_held(std::move(held))
    {
        m_server.Post(R"(/admin.*)", [this](const httplib::Request& request, httplib::Response& response) {
            auto call = platform::Json::parse(request.body, nullptr, false);
            std::string kind = call.is_object() ? call.value("janus", std::string()) : std::string();
            auto body = answerTo(call, kind).dump();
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

private:
    static platform::Json refusalOf(const platform::Json& call)
    {
        return { { "janus", "error" }, { "transaction", call.is_object() ? call.value("transaction", "") : std::string() },
            { "error", { { "code", 490 }, { "reason", "refused by the test" } } } };
    }
    platform::Json answerTo(const platform::Json& call, const std::string& kind)
    {
        platform::Json answer { { "janus", "success" },
            { "transaction", call.is_object() ? call.value("transaction", "") : std::string() } };
        if (kind == "list_sessions") {
            answer["sessions"] = platform::Json::array();
        } else if (kind == "message_plugin") {
            auto request = call.value("request", platform::Json::object());
            std::string what = request.value("request", std::string());
            std::string room = request.value("room", std::string());
            std::lock_guard lock(m_mutex);
            if (what == "create")
                m_rooms.insert(room);
            answer["response"] = what == "exists"
                ? platform::Json { { "videoroom", "success" }, { "exists", m_rooms.contains(room) } }
                : platform::Json { { "videoroom", what == "create" ? "created" : "success" }, { "participants", platform::Json::array() } };
        }
        return answer;
    }

    Held m_held;
    httplib::Server m_server;
    int m_port { 0 };
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding { false };
    bool m_released { false };
    bool m_refuseHeld { false };
    std::set<std::string> m_rooms; // made so far
};

} // namespace lessontest
