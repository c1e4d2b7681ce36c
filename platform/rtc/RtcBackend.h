#pragma once

#include "platform/rtc/RtcEngine.h"

#include <memory>
#include <string>

namespace platform {

// Where the media engine comes from. The first backend is the simulated
// service in the process; a networked one can take its place without the
// callers noticing.
class RtcBackend {
public:
    virtual ~RtcBackend() = default;
    virtual std::shared_ptr<RtcEngine> sharedEngine(
        const std::string& appId, std::weak_ptr<RtcEngineDelegate> delegate)
        = 0;
    virtual void destroySharedEngine() = 0;
    virtual std::string sdkVersion() const = 0;

    // The backend in use: the simulated service unless one was installed.
    static RtcBackend& current();
    // Installs `backend` (null returns to the simulated service).
    static void setCurrent(std::shared_ptr<RtcBackend> backend);
};

} // namespace platform
