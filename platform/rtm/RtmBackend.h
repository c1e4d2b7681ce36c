#pragma once

#include "platform/rtm/RtmClient.h"

#include <memory>
#include <string>

namespace platform {

// Where messaging clients come from. The first backend is the simulated
// service in the process; a networked one can take its place without the
// callers noticing.
class RtmBackend {
public:
    virtual ~RtmBackend() = default;
    virtual std::shared_ptr<RtmClient> createClient(
        const std::string& appId, std::weak_ptr<RtmClientDelegate> delegate)
        = 0;

    // The backend in use: the simulated service unless one was installed.
    static RtmBackend& current();
    // Installs `backend` (null returns to the simulated service).
    static void setCurrent(std::shared_ptr<RtmBackend> backend);
};

} // namespace platform
