/*
 * Keeps one process-wide list of ICE addresses behind a mutex. The setter replaces the whole list,
 * and the getter returns a copy taken under the lock, so no caller sees a list that is only partly
 * written.
 */
#include "platform/rtc/webrtc/WebRtcNetwork.h"

#include <mutex>

namespace platform {

namespace {

struct NetworkSettings {
    std::mutex mutex;
    std::vector<std::string> addresses;
};

NetworkSettings& networkSettings()
{
    static auto* settings = new NetworkSettings;
    return *settings;
}

} // namespace

void WebRtcNetwork::setLocalAddresses(std::vector<std::string> addresses)
{
    auto& settings = networkSettings();
    std::lock_guard lock(settings.mutex);
    settings.addresses = std::move(addresses);
}

std::vector<std::string> WebRtcNetwork::localAddresses()
{
    auto& settings = networkSettings();
    std::lock_guard lock(settings.mutex);
    return settings.addresses;
}

} // namespace platform
