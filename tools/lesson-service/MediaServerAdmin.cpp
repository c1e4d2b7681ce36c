#include "tools/lesson-service/MediaServerAdmin.h"

#include "platform/foundation/Json.h"
#include "tools/lesson-service/AnswerFields.h"
#include "tools/lesson-service/RandomToken.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>

namespace lessonservice {

namespace {

std::vector<std::uint64_t> idsOf(const Json& answer, const char* key)
{
    std::vector<std::uint64_t> ids;
    if (const Json* list = fieldOf(answer, key, Json::value_t::array))
        for (const auto& id : *list)
            if (id.is_number_unsigned())
                ids.push_back(id.get<std::uint64_t>());
    return ids;
}

} // namespace

MediaServerAdmin::MediaServerAdmin(std::string adminUrl, std::string adminSecret, int callSeconds)
    : m_url(std::move(adminUrl))
    , m_secret(std::move(adminSecret))
    , m_callSeconds(std::max(1, callSeconds))
{
    // "http://host:port/path": the client takes the first part, requests the second.
    auto schemeEnd = m_url.find("://");
    auto pathStart = m_url.find('/', schemeEnd == std::string::npos ? 0 : schemeEnd + 3);
    m_host = m_url.substr(0, pathStart);
    m_path = pathStart == std::string::npos ? "/" : m_url.substr(pathStart);
}

std::optional<Json> MediaServerAdmin::call(const std::string& path, Json request, std::string& error) const
{
    request["transaction"] = randomToken().substr(0, 12);
    request["admin_secret"] = m_secret;
    httplib::Client client(m_host);
    client.set_connection_timeout(kConnectSeconds);
    client.set_read_timeout(kReadSeconds);
    // Each read has its deadline, and the whole call one more: a server
    // that answers a byte at a time cannot keep the caller past it. The
    // answer is bounded too.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_callSeconds);
    auto inTime = [deadline] { return std::chrono::steady_clock::now() < deadline; };
    std::string body;
    httplib::Request post;
    post.method = "POST";
    post.path = m_path + path;
    post.body = request.dump();
    post.set_header("Content-Type", "application/json");
    post.response_handler = [&](const httplib::Response&) { return inTime(); };
    post.content_receiver = [&](const char* data, std::size_t length, std::uint64_t, std::uint64_t) {
        body.append(data, length);
        return body.size() <= kMaxAnswerBytes && inTime();
    };
    auto result = client.send(post);
    if (!result) {
        error = "the media server's admin API does not answer at " + m_url + " in time";
        return std::nullopt;
    }
    auto answer = platform::parseJson(body);
    if (!answer || textField(*answer, "janus") != "success") {
        error = "the media server refused " + request.value("janus", std::string()) + " (status "
            + std::to_string(result->status) + ")";
        if (answer && answer->is_object() && answer->contains("error"))
            error += ": " + platform::compactJson((*answer)["error"]);
        return std::nullopt;
    }
    return answer;
}

std::optional<Json> MediaServerAdmin::roomRequest(Json request, std::string& error) const
{
    std::string what = request.value("request", std::string());
    auto answer = call("", Json { { "janus", "message_plugin" }, { "plugin", kVideoRoomPlugin }, { "request", std::move(request) } },
        error);
    if (!answer)
        return std::nullopt;
    // Every answer of the plugin's is an object; anything else tells the
    // caller nothing it could go on.
    const Json* response = fieldOf(*answer, "response", Json::value_t::object);
    if (!response) {
        error = "the video room answered " + what + " with no usable response";
        return std::nullopt;
    }
    if (response->contains("error_code")) {
        error = "the video room refused " + what;
        if (auto reason = textField(*response, "error"); !reason.empty())
            error += ": " + reason;
        return std::nullopt;
    }
    return *response;
}

std::optional<std::vector<std::uint64_t>> MediaServerAdmin::sessions(std::string& error) const
{
    auto answer = call("", { { "janus", "list_sessions" } }, error);
    if (!answer)
        return std::nullopt;
    return idsOf(*answer, "sessions");
}

std::optional<std::vector<std::uint64_t>> MediaServerAdmin::handles(std::uint64_t session, std::string& error) const
{
    auto answer = call("/" + std::to_string(session), { { "janus", "list_handles" } }, error);
    if (!answer)
        return std::nullopt;
    return idsOf(*answer, "handles");
}

void MediaServerAdmin::destroySession(std::uint64_t session) const
{
    std::string ignored;
    call("/" + std::to_string(session), { { "janus", "destroy_session" } }, ignored);
}

} // namespace lessonservice
