/*
 * Keeps at most one JanusRtcEngine. sharedEngine makes it on first call with the stored address,
 * capture-stamp setting and access renewal; later calls only hand it the new delegate.
 * destroySharedEngine shuts it down and drops it, so the next call makes a fresh engine.
 */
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
    // Once an engine exists, the appId of a later call is not used.
    if (m_engine)
        m_engine->setDelegate(std::move(delegate));
    else {
        m_engine = std::make_shared<JanusRtcEngine>(m_address, appId, std::move(delegate));
        // The stamp setting reaches only an engine made after it was set.
        m_engine->setStampCaptureTime(m_stampCaptureTime);
        m_engine->setAccessRenewal(m_accessRenewal);
    }
    return m_engine;
}

void JanusRtcBackend::setAccessRenewal(std::function<void(std::function<void(std::optional<SfuAddress>)>)> renewal)
{
    m_accessRenewal = std::move(renewal);
    if (m_engine)
        m_engine->setAccessRenewal(m_accessRenewal);
}

void JanusRtcBackend::destroySharedEngine()
{
    if (!m_engine)
        return;
    m_engine->shutDown();
    m_engine.reset();
}

} // namespace platform
