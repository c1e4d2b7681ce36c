/*
 * Drives the media server's HTTP API by posting JSON messages, each stamped with a fresh
 * transaction and the current token, and reading each reply back as an object. start creates a
 * session and, unless told otherwise, attaches one video-room handle. request sends plugin
 * messages along the session/handle path and takes the answer from the reply itself, or, when the
 * reply is only an acknowledgement, by polling the session for the event that carries the same
 * transaction. The destructor destroys a session that start opened.
 */
#include "tests/net/RawJanusClient.h"

#include "platform/net/HttpTransfer.h"

#include <chrono>

namespace nettest {

RawJanusClient::RawJanusClient(std::string url, std::string token)
    : m_url(std::move(url))
    , m_token(std::move(token))
{
}

RawJanusClient::~RawJanusClient()
{
    // Zero means start never got a session id, so there is nothing to destroy; the destroy's reply
    // is ignored.
    if (m_session != 0)
        post("/" + std::to_string(m_session), { { "janus", "destroy" } });
}

RawJanusClient::Json RawJanusClient::post(const std::string& path, Json message)
{
    // Pre-increment makes the first transaction "raw-1"; the numbers are unique per client, which
    // request relies on to pick its own event out of the polled ones.
    message["transaction"] = "raw-" + std::to_string(++m_transactions);
    // With an empty token no token field is sent at all, so setToken("") makes later requests
    // carry none.
    if (!m_token.empty())
        message["token"] = m_token;
    auto response = platform::HttpTransfer::perform({ m_url + path, platform::HttpMethod::Post, {}, message.dump(), 5 });
    auto answer = platform::parseJson(response.body);
    // An unreadable or non-object body, as from a failed transfer, becomes an empty object, so
    // callers' value() lookups fall back to their defaults.
    return answer && answer->is_object() ? *answer : Json::object();
}

bool RawJanusClient::start(Attach attach)
{
    auto created = post("", { { "janus", "create" } });
    // Anything but "success", including the empty object of a failed transfer, counts as refused,
    // and the whole reply is kept as the error.
    if (created.value("janus", std::string()) != "success") {
        m_error = platform::compactJson(created);
        return false;
    }
    // The session id is set only after success, so a failed create leaves the destructor nothing
    // to send.
    m_session = created["data"]["id"].get<std::uint64_t>();
    if (attach == Attach::Nothing)
        return true;
    auto attached = post("/" + std::to_string(m_session), { { "janus", "attach" }, { "plugin", "janus.plugin.videoroom" } });
    if (attached.value("janus", std::string()) != "success") {
        m_error = platform::compactJson(attached);
        return false;
    }
    m_handle = attached["data"]["id"].get<std::uint64_t>();
    return true;
}

int RawJanusClient::attachMore(int count)
{
    int attached = 0;
    // Each success adds one because the comparison converts to 1; the new handles' ids are not
    // kept, and request keeps using m_handle.
    for (int i = 0; i < count; ++i)
        attached += post("/" + std::to_string(m_session), { { "janus", "attach" }, { "plugin", "janus.plugin.videoroom" } })
                        .value("janus", std::string())
            == "success";
    return attached;
}

bool RawJanusClient::sessionAlive()
{
    // Only "ack" counts as alive; an error reply and the empty object of a failed transfer both
    // read as gone.
    return post("/" + std::to_string(m_session), { { "janus", "keepalive" } }).value("janus", std::string()) == "ack";
}

RawJanusClient::Json RawJanusClient::request(Json body) { return request(std::move(body), Json()); }

RawJanusClient::Json RawJanusClient::request(Json body, Json jsep)
{
    std::string path = "/" + std::to_string(m_session) + "/" + std::to_string(m_handle);
    Json message { { "janus", "message" }, { "body", body } };
    // A null jsep, which the one-argument overload passes, adds no jsep field.
    if (!jsep.is_null())
        message["jsep"] = std::move(jsep);
    auto reply = post(path, std::move(message));
    std::string kind = reply.value("janus", std::string());
    if (kind == "error")
        return { { "error_code", reply["error"].value("code", 0) }, { "error", reply["error"].value("reason", "") } };
    if (kind == "success")
        return reply["plugindata"].value("data", Json::object());
    // "ack": the answer comes as an event.
    std::string transaction = reply.value("transaction", std::string());
    // Polls the session's event queue; maxev asks for several events in one answer.
    std::string poll = m_url + "/" + std::to_string(m_session) + "?maxev=5";
    if (!m_token.empty())
        poll += "&token=" + m_token;
    // The deadline is checked only between GETs, and each GET waits on its own, so the loop can
    // run past ten seconds by one request.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        auto response = platform::HttpTransfer::perform({ poll, platform::HttpMethod::Get, {}, {}, 5 });
        auto events = platform::parseJson(response.body);
        // An unreadable body is simply retried until the deadline.
        if (!events)
            continue;
        // A single event may come as an object; wrapping it lets one loop serve both shapes.
        // Events of other transactions are dropped, not kept for later.
        if (events->is_object())
            events = Json::array({ *events });
        for (const auto& event : *events)
            if (event.is_object() && event.value("transaction", std::string()) == transaction)
                return event.contains("plugindata") ? event["plugindata"].value("data", Json::object()) : event;
    }
    // No event of this transaction came before the deadline: the same refusal shape as a server
    // error, with code -1.
    return { { "error_code", -1 }, { "error", "no answer" } };
}

} // namespace nettest
