/*
 * Hands each media engine event to the one callback the caller stored for its kind, some after a
 * log line, some only logged. It also runs a one-off link quality probe.
 * networkStautsSupportLesson stores three outcome callbacks and starts the engine's last-mile
 * test. lastmileQuality, called later by the engine, stops the test and sorts the reported quality
 * into one of those callbacks.
 */
#include "services/realtime/AgoraManager.h"

#include "platform/foundation/Log.h"
#include "services/account/QVSecretKeyManager.h"
#include "services/util/MediaUserID.h"

#include <cstdio>

using platform::Log;

namespace {

// "%f" of the log lines: six decimals.
std::string decimal(double value)
{
    // Example: 640.0 is written as "640.000000"; booleans go into log lines as "1" or "0" through
    // flag below.
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

std::string flag(bool value) { return value ? "1" : "0"; }

} // namespace

// Each event is forwarded at once, on the thread it arrives on, to the one
// callback stored for its kind; with none stored it is dropped after its log line.

void AgoraManager::didJoinChannel(platform::RtcEngine&, const std::string&, std::uint64_t uid, int)
{
    Log::write("本地加入频道的回调");
    if (m_blockDidLocalJoinedOfUid)
        m_blockDidLocalJoinedOfUid(uid);
}

void AgoraManager::didRejoinChannel(platform::RtcEngine&, const std::string& channel, std::uint64_t uid, int)
{
    Log::write("重新加入频道回调");
    // mediaJoined runs on every rejoin, before the callback and whether or not one is stored.
    mediaJoined();
    if (m_blockDidRejoinChannel)
        m_blockDidRejoinChannel(uid, channel);
}

void AgoraManager::firstLocalVideoFrame(platform::RtcEngine&, platform::Size size, int)
{
    Log::write("已发送本地视频首帧的回调");
    // Only the size is passed on; the trailing int argument is not.
    if (m_blockFirstLocalVideoDecodedOfUid)
        m_blockFirstLocalVideoDecodedOfUid(size);
}

void AgoraManager::firstRemoteVideoDecoded(platform::RtcEngine&, std::uint64_t uid, platform::Size size, int)
{
    Log::write("远端视频解码 SIZE ---- > " + decimal(size.width) + " --- " + decimal(size.height));
    if (m_blockFirstRemoteVideoDecodedOfUid)
        m_blockFirstRemoteVideoDecodedOfUid(uid, size);
}

void AgoraManager::didJoinedOfUid(platform::RtcEngine&, std::uint64_t uid, int)
{
    if (m_blockDidJoinedOfUid)
        m_blockDidJoinedOfUid(uid);
}

void AgoraManager::didOfflineOfUid(platform::RtcEngine&, std::uint64_t uid, platform::RtcUserOfflineReason)
{
    Log::write("远端用户离开频道 ---- 》 " + std::to_string(uid));
    if (m_blockDidOfflineOfUid)
        m_blockDidOfflineOfUid(uid);
}

void AgoraManager::didAudioMuted(platform::RtcEngine&, bool muted, std::uint64_t uid)
{
    // This callback takes the muted flag first and the user as text from mediaUserIDText, whereas
    // the video mute callback below takes the numeric uid first.
    if (m_blockDidRemoteMicrophoneEnabled)
        m_blockDidRemoteMicrophoneEnabled(muted, mediaUserIDText(uid));
}

void AgoraManager::didVideoMuted(platform::RtcEngine&, bool muted, std::uint64_t uid)
{
    Log::write("远端用户暂停/重新发送视频回调------ " + flag(muted));
    if (m_blockDidRemoteUserVideoMuted)
        m_blockDidRemoteUserVideoMuted(uid, muted);
}

void AgoraManager::didLocalVideoEnabled(platform::RtcEngine&, bool enabled, std::uint64_t uid)
{
    Log::write("关闭/启用本地视频功能 -- " + flag(enabled) + " -- uid == " + std::to_string(uid));
    if (m_blockDidLocalVideoEnabled)
        m_blockDidLocalVideoEnabled(enabled, uid);
}

void AgoraManager::videoSizeChanged(platform::RtcEngine&, std::uint64_t uid, platform::Size size, int)
{
    Log::write("本地或远端视频大小和旋转信息发生改变回调 uid - " + std::to_string(uid) + "----- w " + decimal(size.width)
        + ", h " + decimal(size.height));
    if (m_blockDidRemoteVideoSizeChange)
        m_blockDidRemoteVideoSizeChange(uid, size);
}

void AgoraManager::didMicrophoneEnabled(platform::RtcEngine&, bool enabled)
{
    if (m_blockDidMicrophoneEnabled)
        m_blockDidMicrophoneEnabled(enabled);
}

void AgoraManager::networkQuality(platform::RtcEngine&, std::uint64_t uid, int txQuality, int rxQuality)
{
    // With no quality callback stored, nothing is checked. Example: tx 7 and rx 2 reach the
    // callback as (uid, 0, 2); tx 3 and rx 4 pass unchanged.
    if (!m_blockNetworkQuality)
        return;
    // Qualities run from 0 to 6; beyond that the sending side counts as unknown.
    if (txQuality > 6 || rxQuality > 6)
        m_blockNetworkQuality(uid, 0, rxQuality);
    else
        m_blockNetworkQuality(uid, txQuality, rxQuality);
}

void AgoraManager::receiveStreamMessage(platform::RtcEngine&, std::uint64_t, int, const std::string&)
{
    Log::write("接受到对方数据流");
}

// Remote video enabling is logged only; no callback is stored for it, nor for the stream message
// above.
void AgoraManager::didVideoEnabled(platform::RtcEngine&, bool enabled, std::uint64_t uid)
{
    Log::write("其他用户启用/关闭视频回调 -- " + flag(enabled) + " -- uid == " + std::to_string(uid));
}

// This and the next two events are only logged.
void AgoraManager::firstRemoteAudioFrame(platform::RtcEngine&, std::uint64_t, int) { Log::write("接受远端音频首帧的回调"); }

void AgoraManager::videoDidStop(platform::RtcEngine&) { Log::write("视频功能停止"); }

void AgoraManager::deviceStateChanged(platform::RtcEngine&, const std::string&, platform::RtcDeviceType, int)
{
    Log::write("设备发生变化");
}

// === Network probe

void AgoraManager::networkStautsSupportLesson(
    QualityCallback support, QualityCallback noSupport, QualityCallback unknown)
{
    // Samples of an earlier probe are cleared, so each probe starts empty.
    m_lastMileQulitySamples.clear();
    // The outcome callbacks are stored before the engine and its test start, because
    // lastmileQuality reads them when the result arrives; a new call replaces an earlier probe's
    // callbacks.
    m_blockSupportLesson = std::move(support);
    m_blockNoSupportLesson = std::move(noSupport);
    m_blockUnknownStatus = std::move(unknown);
    // The account's keys are bound before the engine is initialized, and the test is enabled only
    // after both steps.
    bindingAccountInfo(QVSecretKeyManager::shareManager()->obj());
    initializeAgoraEngine(false);
    // A link that cannot be tested is taken as good enough.
    if ((!m_agoraKit || m_agoraKit->enableLastmileTest() < 0) && m_blockSupportLesson)
        m_blockSupportLesson(1);
}

void AgoraManager::lastmileQuality(platform::RtcEngine&, int quality)
{
    // The test is turned off at its first report, before any outcome callback runs.
    if (m_agoraKit)
        m_agoraKit->disableLastmileTest();
    // Example: 5 or 6 goes to the no-support callback; 3 goes to the support callback as 3. Any
    // other non-zero value, negative or above 6 included, also counts as support. 0 goes to the
    // unknown callback as 0.
    if (quality == 5 || quality == 6) {
        if (m_blockNoSupportLesson)
            m_blockNoSupportLesson(quality);
    } else if (quality != 0) {
        if (m_blockSupportLesson)
            m_blockSupportLesson(quality);
    } else if (m_blockUnknownStatus) {
        m_blockUnknownStatus(0);
    }
}
