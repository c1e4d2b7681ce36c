#pragma once

#include "platform/rtc/RtcBackend.h"
#include "platform/rtc/janus/SfuAddress.h"

#include <functional>
#include <memory>
#include <optional>

namespace platform {

class JanusRtcEngine;

// The backend of the networked media server at `address`: one engine per
// process, made on first use and ended by destroySharedEngine().
class JanusRtcBackend final : public RtcBackend {
public:
    explicit JanusRtcBackend(SfuAddress address);
    ~JanusRtcBackend() override;

    std::shared_ptr<RtcEngine> sharedEngine(const std::string& appId, std::weak_ptr<RtcEngineDelegate> delegate) override;
    void destroySharedEngine() override;
    std::string sdkVersion() const override { return "3.0.0 (media server)"; }

    const SfuAddress& address() const { return m_address; }
    // For measuring: the engines it makes stamp the capture time into the camera picture.
    void setStampCaptureTime(bool stamp) { m_stampCaptureTime = stamp; }
    // How its engines get a fresh access once theirs no longer holds.
    void setAccessRenewal(std::function<void(std::function<void(std::optional<SfuAddress>)>)> renewal);
    // The engine in use, if one is made and not destroyed.
    std::shared_ptr<JanusRtcEngine> engine() const { return m_engine; }

private:
    SfuAddress m_address;
    bool m_stampCaptureTime { false };
    std::function<void(std::function<void(std::optional<SfuAddress>)>)> m_accessRenewal;
    std::shared_ptr<JanusRtcEngine> m_engine;
};

} // namespace platform
