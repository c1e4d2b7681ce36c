/*
 * Keeps the media application id both in the defaults store and in the process-wide instance's
 * member, and keeps the encoder configuration only in memory. initConfigInformation loads the
 * stored id into the member, and saveConfigInfo writes both places.
 */
#include "services/account/QVConfigManager.h"

#include "platform/foundation/ProcessWide.h"
#include "services/account/QVUserDefaults.h"

namespace {

constexpr const char* kAgoraAppIdKey = "QVConfig_AgoraAppId";

} // namespace

std::shared_ptr<QVConfigManager> QVConfigManager::shareInstance()
{
    return ProcessWide<QVConfigManager>::instance("QVConfigManager");
}

void QVConfigManager::saveConfigInfo(const std::optional<QVSetConfigData>& config)
{
    if (!config)
        return;
    saveAgoraAppID(config->agoraAppId);
    // The member keeps the answer's id as given, so agoraAppId() can be nothing while
    // getAgoraAppID() returns the empty text.
    m_agoraAppId = config->agoraAppId;
}

void QVConfigManager::saveAgoraAppID(const std::optional<std::string>& appId)
{
    // A text the missing-text rule treats as absent is stored as the empty text.
    std::string stored = platform::isMissingOptionalText(appId) ? std::string() : *appId;
    QVUserDefaults::setValue(platform::Json(stored), kAgoraAppIdKey);
}

std::string QVConfigManager::getAgoraAppID() const
{
    auto stored = QVUserDefaults::getValueWithKey(kAgoraAppIdKey);
    auto text = stored ? platform::textOf(&*stored) : std::nullopt;
    // No stored value, or one that is not text, reads as the empty text.
    return text.value_or(std::string());
}

void QVConfigManager::initConfigInformation() { m_agoraAppId = getAgoraAppID(); }

void QVConfigManager::saveVideoEncoderConfiguration(const std::optional<QVVideoEncoderConfiguration>& configuration)
{
    // No configuration resets all fields to a default-constructed configuration.
    m_videoEncoder = configuration.value_or(QVVideoEncoderConfiguration {});
}
