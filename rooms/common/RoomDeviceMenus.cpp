#include "rooms/common/RoomDeviceMenus.h"

#include "platform/foundation/Localization.h"
#include "services/realtime/AgoraManager.h"
#include "shell/widgets/MenuView.h"

namespace {

constexpr std::int32_t kAudioPlayout = 0;
constexpr std::int32_t kAudioRecording = 1;
constexpr std::int32_t kVideoCapture = 3;
constexpr double kMenuRowHeight = 20;

} // namespace

RoomDeviceMenus::Titles RoomDeviceMenus::Titles::localized()
{
    using platform::localized;
    return Titles { localized("SELECT_DEVICE_VIEW_LABEL_MICROPHONE"), localized("SELECT_DEVICE_VIEW_LABEL_SPEAKER"),
        localized("SELECT_DEVICE_VIEW_LABEL_CAMERA"), localized("SETTING_VIEW_MIRROR_MODE_SELECTOR_LABLE"),
        localized("SETTING_VIEW_MIRROR_MODE_ENABLE"), localized("SETTING_VIEW_MIRROR_MODE_DISABLE") };
}

void RoomDeviceMenus::startLesson(Titles titles)
{
    m_titles = std::move(titles);
    for (auto* list : { &m_audioPlayoutDevices, &m_audioRecordingDevices, &m_audioDevices, &m_videoCaptureDevices,
             &m_videoMirrorModes, &m_videoDevices })
        list->clear();
    m_playoutDevFinish = false;
    m_recordingDevFinish = false;
    ++m_audioRequest;
}

AgoraRtcDeviceInfo RoomDeviceMenus::customDeviceInfo(const std::string& title, bool enable)
{
    AgoraRtcDeviceInfo item;
    item.deviceName = title;
    item.enable = enable;
    return item;
}

bool RoomDeviceMenus::fillGroup(DeviceList& group, const std::string& heading, const DeviceList& found)
{
    if (found.empty())
        return false;
    group.clear();
    group.push_back(customDeviceInfo(heading, false));
    group.insert(group.end(), found.begin(), found.end());
    return true;
}

platform::Point RoomDeviceMenus::menuPoint(double arrowX, double stripY, long itemCount)
{
    return { arrowX, stripY - kMenuRowHeight * static_cast<double>(itemCount) };
}

// === Audio

void RoomDeviceMenus::getDeviceAudioForClass(GroupListed listed, Presenter present)
{
    m_playoutDevFinish = false;
    m_recordingDevFinish = false;
    auto request = ++m_audioRequest;
    auto agora = AgoraManager::shareInstance();
    std::weak_ptr<bool> alive = m_alive;
    agora->getAudioPlayoutDivice([this, alive, request, listed, present](const DeviceList& found) {
        if (alive.expired() || request != m_audioRequest)
            return;
        m_playoutDevFinish = true;
        if (fillGroup(m_audioPlayoutDevices, m_titles.speaker, found) && listed)
            listed();
        createAudioMenu(present);
    });
    agora->getAudioRecordingDivice([this, alive, request, listed, present](const DeviceList& found) {
        if (alive.expired() || request != m_audioRequest)
            return;
        m_recordingDevFinish = true;
        if (fillGroup(m_audioRecordingDevices, m_titles.microphone, found) && listed)
            listed();
        createAudioMenu(present);
    });
}

void RoomDeviceMenus::createAudioMenu(const Presenter& present)
{
    if (!m_playoutDevFinish || !m_recordingDevFinish)
        return;
    m_audioDevices = m_audioRecordingDevices;
    m_audioDevices.insert(m_audioDevices.end(), m_audioPlayoutDevices.begin(), m_audioPlayoutDevices.end());
    std::weak_ptr<bool> alive = m_alive;
    showMenu(m_audioMenu, m_audioDevices, [this, alive](const AgoraRtcDeviceInfo& item) {
        if (!alive.expired())
            updatePlayoutOrRecording(item);
    }, present);
}

void RoomDeviceMenus::updatePlayoutOrRecording(const AgoraRtcDeviceInfo& item)
{
    auto agora = AgoraManager::shareInstance();
    const auto& playout = agora->currentAudioPlayoutInfo();
    const auto& recording = agora->currentAudioRecordingInfo();
    if ((playout && playout->isSameDevice(item)) || (recording && recording->isSameDevice(item)))
        return;
    if (item.type != kAudioPlayout && item.type != kAudioRecording)
        return;
    if (agora->setDeviceByUser(item) != 0)
        return;
    auto chosen = item;
    chosen.state = true;
    if (item.type == kAudioPlayout)
        agora->setCurrentAudioPlayoutInfo(chosen);
    else
        agora->setCurrentAudioRecordingInfo(chosen);
}

// === Camera and mirror

void RoomDeviceMenus::createMirrorInfo()
{
    if (!m_videoMirrorModes.empty())
        return;
    m_videoMirrorModes.push_back(customDeviceInfo(m_titles.mirror, false));
    auto on = customDeviceInfo(m_titles.enableMirror, true);
    on.mirror = true;
    auto off = customDeviceInfo(m_titles.disableMirror, true);
    off.mirror = false;
    m_videoMirrorModes.push_back(on);
    m_videoMirrorModes.push_back(off);
    bool mirror = AgoraManager::shareInstance()->mirrorMode();
    markMirrorItems(mirror);
    AgoraManager::shareInstance()->setCurrentVideoMirrorInfo(mirror ? m_videoMirrorModes[1] : m_videoMirrorModes[2]);
}

void RoomDeviceMenus::markMirrorItems(bool mirror)
{
    for (auto& item : m_videoMirrorModes)
        if (item.enable)
            item.state = item.mirror == mirror;
}

void RoomDeviceMenus::getDeviceVideoForClass(GroupListed listed, Presenter present)
{
    createMirrorInfo();
    std::weak_ptr<bool> alive = m_alive;
    AgoraManager::shareInstance()->getVideoCaptureDivice([this, alive, listed, present](const DeviceList& found) {
        if (alive.expired())
            return;
        if (fillGroup(m_videoCaptureDevices, m_titles.camera, found) && listed)
            listed();
        createVideoMenu(present);
    });
}

void RoomDeviceMenus::createVideoMenu(const Presenter& present)
{
    m_videoDevices = m_videoCaptureDevices;
    m_videoDevices.insert(m_videoDevices.end(), m_videoMirrorModes.begin(), m_videoMirrorModes.end());
    std::weak_ptr<bool> alive = m_alive;
    showMenu(m_videoMenu, m_videoDevices, [this, alive](const AgoraRtcDeviceInfo& item) {
        if (!alive.expired())
            updateCaptureOrMirrorMode(item);
    }, present);
}

void RoomDeviceMenus::updateCaptureOrMirrorMode(const AgoraRtcDeviceInfo& item)
{
    auto agora = AgoraManager::shareInstance();
    const auto& capture = agora->currentVideoCaptureInfo();
    const auto& mirror = agora->currentVideoMirrorInfo();
    if (item.type == kVideoCapture) {
        if (capture && capture->isSameDevice(item))
            return;
        if (agora->setDeviceByUser(item) != 0)
            return;
        auto chosen = item;
        chosen.state = true;
        agora->setCurrentVideoCaptureInfo(chosen);
        return;
    }
    // The mirror items are told apart by their setting, not by a device.
    if (mirror && mirror->enable && mirror->mirror == item.mirror && mirror->deviceName == item.deviceName)
        return;
    if (agora->setMirrorModeForLocalVideo(item.mirror) != 0)
        return;
    markMirrorItems(item.mirror);
    auto chosen = item;
    chosen.state = true;
    agora->setCurrentVideoMirrorInfo(chosen);
}

// === Menus

void RoomDeviceMenus::showMenu(std::shared_ptr<MenuView>& menu, const DeviceList& items,
    std::function<void(const AgoraRtcDeviceInfo&)> onPick, const Presenter& present)
{
    if (!menu) {
        menu = platform::create<MenuView>();
        menu->setGetSelectedItemObject(std::move(onPick));
    }
    menu->createMenu(items);
    if (present)
        present(*menu);
}
