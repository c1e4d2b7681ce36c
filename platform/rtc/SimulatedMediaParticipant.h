#pragma once

#include "platform/foundation/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class SimulatedMediaService;

// A remote user that a test scripts through the simulated media service.
// A small handle: all state lives in the service, so two handles of the
// same id act on the same user.
class SimulatedMediaParticipant {
public:
    SimulatedMediaParticipant(std::weak_ptr<SimulatedMediaService> service, std::uint64_t uid);

    std::uint64_t uid() const { return m_uid; }
    void join(const std::string& channel);
    // Leaves on purpose; the others hear that the user quit.
    void leave();
    // Loses the connection; the others hear that the user dropped.
    void drop();
    void muteAudio(bool muted);
    void muteVideo(bool muted);
    // Speaks this loud (0..255) from now on; volume reports hear it.
    void speak(int volume);
    // Switches the camera on or off.
    void enableVideo(bool enabled);
    void setVideoSize(Size size);
    void setNetworkQuality(int txQuality, int rxQuality);
    // Sends its screen instead of its camera on its video stream, until
    // stopSharingScreen(); the others see the stream change size.
    void shareScreen(Size screen = { 1920, 1080 });
    void stopSharingScreen();

private:
    std::weak_ptr<SimulatedMediaService> m_service;
    std::uint64_t m_uid { 0 };
};

} // namespace platform
