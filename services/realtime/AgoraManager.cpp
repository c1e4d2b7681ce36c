#include "services/realtime/AgoraManager.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ProcessWide.h"
#include "services/account/QVConfigManager.h"
#include "services/account/QVSecretKeyManager.h"
#include "services/api/TimedMessage.h"
#include "services/realtime/AgoraRtmManager.h"
#include "services/util/MediaUserID.h"

#include <algorithm>
#include <limits>

using platform::Log;
using platform::RtcEngine;

namespace {

// The lesson service sends volumes and audio codes as 64-bit numbers; the
// engine takes ints and refuses values out of its own range.
int engineInt(std::int64_t value)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

std::shared_ptr<AgoraManager> AgoraManager::shareInstance()
{
    return ProcessWide<AgoraManager>::instance("services.realtime.AgoraManager");
}

void AgoraManager::startVideoClassModel(
    const ViewRef& view, bool, std::function<void(std::int64_t)> blockAudioVolume)
{
    m_blockAudioVolume = std::move(blockAudioVolume);
    bindingAccountInfo(QVSecretKeyManager::shareManager()->obj());
    initializeAgoraEngine();
    setLocalVideoAttribute(m_uId, view);
    joinChannel();
}

void AgoraManager::bindingAccountInfo(const std::shared_ptr<QVClassDataModel>& lesson)
{
    if (!lesson) {
        m_channelKey = std::string();
        m_channelName = std::string("1111");
        m_uId = 0;
        m_signalingKey = std::string();
        m_app_ID = QVConfigManager::shareInstance()->agoraAppId();
        return;
    }
    m_channelKey = lesson->channel_key;
    m_channelName = lesson->channel_name;
    // The media side numbers users as unsigned 32-bit ids; reading them that
    // way keeps every id of the lesson distinct, as the other participants see it.
    m_uId = mediaUserIDFromText(lesson->uid.value_or(std::string()));
    m_signalingKey = lesson->signaling_key;
    m_app_ID = QVSecretKeyManager::shareManager()->appId();
}

void AgoraManager::initializeAgoraEngine()
{
    initializeAgoraEngine(false);
    Log::write("声网SDK版本=" + RtcEngine::sdkVersion());
    enableAgoraLog();
    // A backend that could not make an engine leaves the lesson without
    // media rather than the program without a lesson.
    if (!m_agoraKit)
        return;
    m_agoraKit->setChannelProfile(0);
    m_agoraKit->enableVideo();
}

void AgoraManager::initializeAgoraEngine(bool enableLog)
{
    m_agoraKit = RtcEngine::sharedEngine(m_app_ID.value_or(std::string()), weak_from_this());
    if (enableLog)
        enableAgoraLog();
}

void AgoraManager::enableAgoraLog()
{
    // No log file is ever named, so the engine keeps its own default.
    if (platform::isMissingOptionalText(m_logFileName))
        return;
}

void AgoraManager::ensureEngine()
{
    if (!m_agoraKit)
        m_agoraKit = RtcEngine::sharedEngine(m_app_ID.value_or(std::string()), weak_from_this());
}

void AgoraManager::setLocalVideoAttribute(std::int64_t uid, const ViewRef& view)
{
    if (!m_agoraKit)
        return;
    auto numbers = QVConfigManager::shareInstance()->videoEncoderConfiguration().numbers();
    platform::RtcVideoEncoderConfiguration configuration;
    configuration.dimensions = { numbers.width, numbers.height };
    configuration.frameRate = numbers.frameRate;
    configuration.bitrate = numbers.bitrate;
    configuration.minBitrate = numbers.minBitrate;
    configuration.degradationPreference = numbers.degradationPreference;
    configuration.minFrameRate = numbers.minFrameRate;
    configuration.mirrorMode = numbers.mirrorMode;
    configuration.orientationMode = numbers.orientationMode;
    m_agoraKit->setVideoEncoderConfiguration(configuration);

    m_localCanvas = setAgoraVideoCanvas(static_cast<std::uint64_t>(uid), view);
    m_agoraKit->setupLocalVideo(*m_localCanvas);
    m_agoraKit->enableAudioVolumeIndication(200, 3, false);
    m_agoraKit->startPreview();
}

AgoraManager::Canvas AgoraManager::setAgoraVideoCanvas(std::uint64_t uid, const ViewRef& view)
{
    m_localViewSteam = view;
    auto canvas = std::make_shared<platform::RtcVideoCanvas>(
        platform::RtcVideoCanvas { uid, view, platform::RtcRenderMode::Hidden });
    m_dicCanvas[mediaUserIDText(uid)] = canvas;
    return canvas;
}

void AgoraManager::joinChannel()
{
    if (!m_agoraKit)
        return;
    m_messagingLoggedIn = false;
    m_mediaFailureShownAt.reset();
    // A join that neither completes nor fails for long does not keep the
    // lesson's messages away.
    m_messagingWait = platform::Timer::scheduled<AgoraManager>(kMessagingWaitForMedia, false, weak_from_this(),
        [](AgoraManager& self, platform::Timer&) { self.mediaFailed("the media join has not completed"); });
    // What follows the join belongs to the engine that joined; a completion
    // that arrives after leaving never comes, as the engine drops it.
    int result = m_agoraKit->joinChannel(m_channelKey.value_or(std::string()), m_channelName.value_or(std::string()), {},
        static_cast<std::uint64_t>(m_uId), [weak = weak_from_this()](const std::string&, std::uint64_t uid, int) {
            auto self = weak.lock();
            if (!self)
                return;
            Log::write("自己加入用户id（" + std::to_string(uid) + "）");
            self->mediaJoined();
            self->logInMessagingOnce({});
            auto keys = QVSecretKeyManager::shareManager();
            if (auto engine = self->m_agoraKit) {
                engine->adjustPlaybackSignalVolume(engineInt(keys->play_volume()));
                engine->adjustRecordingSignalVolume(engineInt(keys->record_volume()));
                engine->setAudioProfile(engineInt(keys->audio_profile()), engineInt(keys->audio_scenario()));
            }
            if (self->m_blockDidLocalJoinedOfUid)
                self->m_blockDidLocalJoinedOfUid(uid);
        });
    if (result != platform::RtcError::Ok)
        mediaFailed("the engine refused the join (" + std::to_string(result) + ")");
}

void AgoraManager::logInMessagingOnce(const std::string& why)
{
    m_messagingWait.reset();
    if (m_messagingLoggedIn)
        return;
    m_messagingLoggedIn = true;
    if (!why.empty())
        Log::write("messaging: logging in without the media: " + why);
    AgoraRtmManager::shareInstance()->loginAgoraRtm();
}

void AgoraManager::mediaJoined()
{
    if (m_mediaFailureShownAt)
        Log::write("media: connected again");
    m_mediaFailureShownAt.reset();
}

void AgoraManager::didOccurError(platform::RtcEngine&, int errorCode)
{
    if (errorCode == platform::RtcError::JoinChannelRejected && m_agoraKit)
        mediaFailed("the media join failed");
}

void AgoraManager::mediaFailed(const std::string& why)
{
    // Only a join in progress holds the messaging log-in back.
    if (m_messagingWait)
        logInMessagingOnce(why);
    auto now = platform::RunLoop::main().nowNanos();
    if (m_mediaFailureShownAt && now - *m_mediaFailureShownAt < static_cast<std::int64_t>(kMediaFailureReminder * 1e9))
        return;
    m_mediaFailureShownAt = now;
    Log::write("media: not connected; trying again");
    TimedMessage::show(platform::localized("OVERLAY_MSG_MEDIA_RECONNECTING"), kMediaFailureMessageSeconds);
}

void AgoraManager::quitLiveVideo(FlagCallback completion)
{
    m_messagingWait.reset();
    m_mediaFailureShownAt.reset();
    m_blockQuitLiveVideoEvent = std::move(completion);
    if (m_agoraKit) {
        m_agoraKit->setupLocalVideo(std::nullopt);
        m_agoraKit->leaveChannel(nullptr);
        m_agoraKit->stopPreview();
    }
    RtcEngine::destroy();
    // Holding the destroyed engine would answer later device queries from a
    // dead object; the next query or start makes a new one.
    m_agoraKit.reset();
    if (m_blockQuitLiveVideoEvent)
        m_blockQuitLiveVideoEvent(true);
}
