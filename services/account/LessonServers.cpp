/*
 * Holds the current lesson's broker and media server endpoints in a process-wide slot, so every
 * caller reads the same set. adopt replaces the whole set from a lesson-access answer, the getters
 * return copies of single fields, and the two renewal paths change only the media credential and
 * its lifetime. Separate process-wide slots hold an optional backend check and an observer that is
 * told of renewed media tokens. Addresses that fail the scheme checks are logged and dropped
 * rather than kept.
 */
#include "services/account/LessonServers.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessWide.h"
#include "services/api/models/QVClassDataModel.h"

#include <charconv>

namespace {

// All fields start empty, and a zero expiry means no lifetime was given.
struct HeldServers {
    std::optional<LessonServers::Broker> broker;
    std::optional<std::string> mediaServerUrl;
    std::optional<std::string> mediaServerToken;
    std::optional<std::string> mediaServerRoom;
    std::int64_t mediaServerTokenExpiresIn { 0 };
};

HeldServers& heldServers()
{
    return platform::processWideSlot("LessonServers", [] { return HeldServers {}; });
}

LessonServers::BackendCheck& backendCheck()
{
    return platform::processWideSlot("LessonServers.backendCheck", [] { return LessonServers::BackendCheck {}; });
}

bool isHttpUrl(const std::string& url) { return url.starts_with("http://") || url.starts_with("https://"); }

} // namespace

void LessonServers::adopt(const QVClassDataModel* answer)
{
    // A fresh set is built, so anything the new answer lacks is cleared rather than carried over
    // from the last lesson; a null answer clears everything.
    HeldServers next;
    if (answer) {
        if (!platform::isMissingOptionalText(answer->broker_url)) {
            next.broker = parseBrokerUrl(*answer->broker_url);
            if (!next.broker)
                platform::Log::write("lesson servers: the broker address is not mqtt://host:port or mqtts://host:port; messaging stays in this process");
        }
        if (!platform::isMissingOptionalText(answer->sfu_url)) {
            // Room and token are read only inside this branch, so a non-http(s) media address
            // drops them too.
            if (isHttpUrl(*answer->sfu_url)) {
                next.mediaServerUrl = answer->sfu_url;
                if (!platform::isMissingOptionalText(answer->sfu_room))
                    next.mediaServerRoom = answer->sfu_room;
                // The expiry is taken only together with a token, so it stays 0 when the answer
                // has no token.
                if (!platform::isMissingOptionalText(answer->sfu_token)) {
                    next.mediaServerToken = answer->sfu_token;
                    next.mediaServerTokenExpiresIn = answer->sfu_token_expires_in;
                }
            }
            else
                platform::Log::write("lesson servers: the media server address is not http(s); media stays in this process");
        }
    }
    heldServers() = std::move(next);
}

void LessonServers::setBackendCheck(BackendCheck check) { backendCheck() = std::move(check); }

std::optional<std::string> LessonServers::backendProblem()
{
    auto& check = backendCheck();
    // With no check set, no problem is reported.
    return check ? check() : std::nullopt;
}

std::optional<LessonServers::Broker> LessonServers::broker() { return heldServers().broker; }

std::optional<std::string> LessonServers::mediaServerUrl() { return heldServers().mediaServerUrl; }

std::optional<std::string> LessonServers::mediaServerToken() { return heldServers().mediaServerToken; }

std::optional<std::string> LessonServers::mediaServerRoom() { return heldServers().mediaServerRoom; }

std::int64_t LessonServers::mediaServerTokenExpiresIn() { return heldServers().mediaServerTokenExpiresIn; }

void LessonServers::renewMediaServerToken(std::string token, std::int64_t expiresIn)
{
    auto& held = heldServers();
    held.mediaServerToken = std::move(token);
    held.mediaServerTokenExpiresIn = expiresIn;
}

void LessonServers::setMediaTokenObserver(MediaTokenObserver observer)
{
    platform::processWideSlot("LessonServers.mediaTokenObserver", [] { return MediaTokenObserver {}; }) = std::move(observer);
}

void LessonServers::adoptRenewedMediaServerToken(std::string token, std::int64_t expiresIn)
{
    // The token is copied here rather than moved, because it is still handed to the observer
    // afterwards.
    renewMediaServerToken(token, expiresIn);
    // The observer is called after the new token is stored, so it sees the stored value; with no
    // observer, the token is only stored.
    auto& observer = platform::processWideSlot("LessonServers.mediaTokenObserver", [] { return MediaTokenObserver {}; });
    if (observer)
        observer(token, expiresIn);
}

std::optional<LessonServers::Broker> LessonServers::parseBrokerUrl(const std::string& url)
{
    static constexpr std::string_view plain = "mqtt://";
    static constexpr std::string_view secure = "mqtts://";
    bool tls = url.starts_with(secure);
    if (!tls && !url.starts_with(plain))
        return std::nullopt;
    std::string_view rest = std::string_view(url).substr(tls ? secure.size() : plain.size());
    if (!rest.empty() && rest.back() == '/')
        rest.remove_suffix(1);
    Broker broker { std::string(rest), tls ? 8883 : 1883, tls };
    if (auto colon = rest.rfind(':'); colon != std::string_view::npos) {
        auto digits = rest.substr(colon + 1);
        int port = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        if (error != std::errc() || end != digits.data() + digits.size() || port <= 0 || port > 65535)
            return std::nullopt;
        broker = { std::string(rest.substr(0, colon)), port, tls };
    }
    if (broker.host.empty() || broker.host.find_first_of("/?#@ ") != std::string::npos)
        return std::nullopt;
    return broker;
}
