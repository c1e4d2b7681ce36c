/*
 * Each call forwards one scripted action for this uid to the service. It locks the weak service
 * pointer first, so once the service is gone every call does nothing. Joining, leaving and
 * dropping go through remoteJoin and remoteLeave. State changes go through remoteUpdate with a
 * lambda that edits the user's record, and the service creates that record if the uid is unknown.
 * Network quality is stored per uid by the service.
 */
#include "platform/rtc/SimulatedMediaParticipant.h"

#include "platform/rtc/SimulatedMediaService.h"

#include <algorithm>

namespace platform {

SimulatedMediaParticipant::SimulatedMediaParticipant(std::weak_ptr<SimulatedMediaService> service, std::uint64_t uid)
    : m_service(std::move(service))
    , m_uid(uid)
{
}

void SimulatedMediaParticipant::join(const std::string& channel)
{
    if (auto service = m_service.lock())
        service->remoteJoin(m_uid, channel);
}

void SimulatedMediaParticipant::leave()
{
    if (auto service = m_service.lock())
        service->remoteLeave(m_uid, RtcUserOfflineReason::Quit);
}

void SimulatedMediaParticipant::drop()
{
    // The same as leave() except for the reason the engine reports.
    if (auto service = m_service.lock())
        service->remoteLeave(m_uid, RtcUserOfflineReason::Dropped);
}

void SimulatedMediaParticipant::muteAudio(bool muted)
{
    if (auto service = m_service.lock())
        service->remoteUpdate(m_uid, [muted](auto& user) { user.audioMuted = muted; });
}

void SimulatedMediaParticipant::speak(int volume)
{
    // Out-of-range volumes are clamped: 300 becomes 255 and -5 becomes 0.
    if (auto service = m_service.lock())
        service->remoteUpdate(m_uid, [volume](auto& user) { user.volume = std::clamp(volume, 0, 255); });
}

void SimulatedMediaParticipant::muteVideo(bool muted)
{
    if (auto service = m_service.lock())
        service->remoteUpdate(m_uid, [muted](auto& user) { user.videoMuted = muted; });
}

void SimulatedMediaParticipant::enableVideo(bool enabled)
{
    if (auto service = m_service.lock())
        service->remoteUpdate(m_uid, [enabled](auto& user) { user.videoEnabled = enabled; });
}

void SimulatedMediaParticipant::setVideoSize(Size size)
{
    if (auto service = m_service.lock())
        service->remoteUpdate(m_uid, [size](auto& user) { user.videoSize = size; });
}

void SimulatedMediaParticipant::setNetworkQuality(int txQuality, int rxQuality)
{
    if (auto service = m_service.lock())
        service->setNetworkQuality(m_uid, txQuality, rxQuality);
}

void SimulatedMediaParticipant::shareScreen(Size screen)
{
    if (auto service = m_service.lock())
        service->remoteUpdate(m_uid, [screen](auto& user) {
            // Both fields change in one update, so the service compares the stream size once: a
            // 640x480 camera switching to a 1920x1080 screen gives a single videoSizeChanged.
            user.sharingScreen = true;
            user.screenSize = screen;
        });
}

void SimulatedMediaParticipant::stopSharingScreen()
{
    // screenSize is left as it is; streamSize() falls back to videoSize.
    if (auto service = m_service.lock())
        service->remoteUpdate(m_uid, [](auto& user) { user.sharingScreen = false; });
}

} // namespace platform
