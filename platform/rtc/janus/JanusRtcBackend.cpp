#include "platform/rtc/janus/JanusRtcBackend.h"

#include "platform/rtc/janus/JanusRtcEngine.h"

namespace platform {

JanusRtcBackend::JanusRtcBackend(SfuAddress address)
    : m_address(std::move(address))
{
}

JanusRtcBackend::~JanusRtcBackend() { destroySharedEngine(); }

std::shared_ptr<RtcEngine> JanusRtcBackend::sharedEngine(
    const std::string& appId, std::weak_ptr<RtcEngineDelegate> delegate)
{
    if (m_engine)
        m_engine->setDelegate(std::move(delegate));
    else {
        m_engine = std::make_shared<JanusRtcEngine>(m_address, appId, std::move(delegate));
        m_engine->setStampCaptureTime(m_stampCaptureTime);
    }
    return m_engine;
}

void JanusRtcBackend::destroySharedEngine()
{
    if (!m_engine)
        return;
    m_engine->shutDown();
    m_engine.reset();
}

} // namespace platform
