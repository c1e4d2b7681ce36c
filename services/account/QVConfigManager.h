#pragma once

#include "services/api/models/QVSetConfigData.h"
#include "services/api/models/QVVideoEncoderConfiguration.h"

#include <memory>
#include <optional>
#include <string>

template<typename T>
class ProcessWide;

// The media application id of this run (from the start-up configuration)
// and the encoder settings of the last lesson access.
class QVConfigManager {
public:
    static std::shared_ptr<QVConfigManager> shareInstance();

    QVConfigManager(const QVConfigManager&) = delete;
    QVConfigManager& operator=(const QVConfigManager&) = delete;

    const std::optional<std::string>& agoraAppId() const { return m_agoraAppId; }
    void setAgoraAppId(const std::optional<std::string>& appId) { m_agoraAppId = appId; }

    const std::optional<std::string>& vec_bitrate() const { return m_videoEncoder.vec_bitrate; }
    const std::optional<std::string>& vec_minBitrate() const { return m_videoEncoder.vec_minBitrate; }
    const std::optional<std::string>& vec_degradationPreference() const { return m_videoEncoder.vec_degradationPreference; }
    const std::optional<std::string>& vec_frameRate() const { return m_videoEncoder.vec_frameRate; }
    const std::optional<std::string>& vec_minFrameRate() const { return m_videoEncoder.vec_minFrameRate; }
    const std::optional<std::string>& vec_dimensions_width() const { return m_videoEncoder.vec_dimensions_width; }
    const std::optional<std::string>& vec_dimensions_height() const { return m_videoEncoder.vec_dimensions_height; }
    const std::optional<std::string>& vec_mirrorMode() const { return m_videoEncoder.vec_mirrorMode; }
    const std::optional<std::string>& vec_orientationMode() const { return m_videoEncoder.vec_orientationMode; }
    // All nine encoder texts, and through `numbers()` the values the media kit takes.
    const QVVideoEncoderConfiguration& videoEncoderConfiguration() const { return m_videoEncoder; }

    // Takes the configuration answer: stores its application id (a missing id
    // as the empty text) and makes it this run's id. No answer changes nothing.
    void saveConfigInfo(const std::optional<QVSetConfigData>& config);
    // Stores the application id; a missing one is stored as the empty text.
    static void saveAgoraAppID(const std::optional<std::string>& appId);
    // The stored application id; the empty text when none is stored.
    std::string getAgoraAppID() const;
    void initConfigInformation();

    // Copies the nine encoder texts; no configuration clears all nine.
    void saveVideoEncoderConfiguration(const std::optional<QVVideoEncoderConfiguration>& configuration);

private:
    friend class ProcessWide<QVConfigManager>;
    QVConfigManager() = default;

    std::optional<std::string> m_agoraAppId;
    QVVideoEncoderConfiguration m_videoEncoder;
};
