/*
 * Builds the room's camera and audio device menus. Each request asks the shared AgoraManager for
 * device lists asynchronously, fills one titled group per kind, joins the groups into one list and
 * shows it by the anchor's arrow. A pick switches the engine's device or mirror mode and moves the
 * mark. The audio menu waits for both the playout and the recording replies, tracked by the two
 * finish flags, and every callback holds the menus weakly.
 */
#include "rooms/common/RoomDeviceMenus.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/View.h"
#include "services/realtime/AgoraManager.h"
#include "shell/widgets/MenuView.h"

#include <optional>

using platform::localized;

namespace {

// The kit's camera type; every other type in the camera menu is a mirror item.
constexpr std::int32_t kVideoCapture = 3;
// Device types the audio menu switches; a pick of any other type is dropped.
constexpr std::int32_t kAudioPlayout = 0;
constexpr std::int32_t kAudioRecording = 1;
// Height of one menu entry, used to offset the menu by the length of its list.
constexpr double kEntryHeight = 20;

// One menu entry: the device, or for the mirror items the setting they
// choose. The names tell the two mirror items from the blank device the
// engine reports before it has chosen one.
bool sameItem(const AgoraRtcDeviceInfo& a, const AgoraRtcDeviceInfo& b)
{
    return a.isSameDevice(b) && a.deviceName == b.deviceName && a.mirror == b.mirror;
}

bool isCurrent(const std::optional<AgoraRtcDeviceInfo>& current, const AgoraRtcDeviceInfo& item)
{
    // With no current device in the engine nothing counts as current, so every pick goes through.
    return current && sameItem(*current, item);
}

// The picked item becomes the marked one of `group` and the engine's current one.
void makeCurrent(RoomDeviceMenus::DeviceList& group, std::optional<AgoraRtcDeviceInfo> previous,
    const AgoraRtcDeviceInfo& item, void (AgoraManager::*setCurrent)(std::optional<AgoraRtcDeviceInfo>))
{
    // Marks the picked entry and unmarks only the previous current one; other entries keep their
    // state.
    for (auto& entry : group) {
        if (sameItem(entry, item))
            entry.state = true;
        else if (previous && sameItem(entry, *previous))
            entry.state = false;
    }
    auto chosen = item;
    chosen.state = true;
    (*AgoraManager::shareInstance().*setCurrent)(chosen);
}

} // namespace

// Must run before createMirrorInfo() and the device requests, which copy these titles into the
// headings.
void RoomDeviceMenus::configTextInformation()
{
    m_micphoneTitle = localized("SELECT_DEVICE_VIEW_LABEL_MICROPHONE");
    m_recordingTitle = localized("SELECT_DEVICE_VIEW_LABEL_SPEAKER");
    m_captureTitle = localized("SELECT_DEVICE_VIEW_LABEL_CAMERA");
    m_mirrorTitle = localized("SETTING_VIEW_MIRROR_MODE_SELECTOR_LABLE");
    m_enableMirrorTitle = localized("SETTING_VIEW_MIRROR_MODE_ENABLE");
    m_disableMirrorTitle = localized("SETTING_VIEW_MIRROR_MODE_DISABLE");
}

// After this, the next camera request rebuilds the mirror items from the engine's mode.
void RoomDeviceMenus::reset()
{
    m_audioRecordingDevices.clear();
    m_audioPlayoutDevices.clear();
    m_audioDevices.clear();
    m_videoCaptureDevices.clear();
    m_videoMirrorModes.clear();
    m_videoDevices.clear();
    m_playoutDevFinish = false;
    m_recordingDevFinish = false;
}

AgoraRtcDeviceInfo RoomDeviceMenus::customDeviceInfo(const std::string& title, bool enable)
{
    AgoraRtcDeviceInfo item;
    item.deviceName = title;
    item.enable = enable;
    return item;
}

platform::Point RoomDeviceMenus::getMenuAtLocationPoint(
    const platform::View& arrow, const platform::View& bottomView, long entries)
{
    // E.g. with 5 entries the menu's origin is at the arrow's x and at the bottom view's y minus
    // 100.
    return { arrow.frame().x(), bottomView.frame().y() - kEntryHeight * static_cast<double>(entries) };
}

bool RoomDeviceMenus::fillGroup(DeviceList& group, const std::string& heading, const DeviceList& devices)
{
    // An empty reply leaves the previous group in place and enables no arrow.
    if (devices.empty())
        return false;
    group.clear();
    group.push_back(customDeviceInfo(heading, false));
    group.insert(group.end(), devices.begin(), devices.end());
    return true;
}

void RoomDeviceMenus::showMenu(std::shared_ptr<MenuView>& menu, const DeviceList& items, const Anchor& anchor,
    void (RoomDeviceMenus::*picked)(const AgoraRtcDeviceInfo&))
{
    // The menu is made once and keeps the first pick handler; later calls only refill its items.
    if (!menu) {
        menu = platform::create<MenuView>();
        menu->setGetSelectedItemObject([weak = weakSelf(), picked](const AgoraRtcDeviceInfo& item) {
            if (auto self = weak.lock())
                ((*self).*picked)(item);
        });
    }
    // Refilled before the anchor is checked, so the menu holds the latest list even when it is not
    // shown.
    menu->createMenu(items);
    auto bar = anchor.bar.lock();
    auto arrow = anchor.arrow.lock();
    auto bottom = anchor.bottomView.lock();
    // A room left while the list was on its way has no bar to show it in.
    if (!bar || !arrow || !bottom)
        return;
    menu->showSelectMenu(*bar, getMenuAtLocationPoint(*arrow, *bottom, menu->getMenuItemsCount()));
}

// === Camera menu

void RoomDeviceMenus::createMirrorInfo()
{
    // Built once; later calls keep the marks that picks have moved rather than reading the
    // engine's mode again.
    if (!m_videoMirrorModes.empty())
        return;
    auto heading = customDeviceInfo(m_mirrorTitle, false);
    auto on = customDeviceInfo(m_enableMirrorTitle, true);
    on.mirror = true;
    auto off = customDeviceInfo(m_disableMirrorTitle, true);
    off.mirror = false;
    auto agora = AgoraManager::shareInstance();
    // The item matching the engine's mode is marked and stored as its current mirror item, so
    // isCurrent() skips a repeat pick of it.
    auto& chosen = agora->mirrorMode() ? on : off;
    chosen.state = true;
    agora->setCurrentVideoMirrorInfo(chosen);
    m_videoMirrorModes = { heading, on, off };
}

void RoomDeviceMenus::getDeviceVideoForClass(Anchor anchor)
{
    createMirrorInfo();
    AgoraManager::shareInstance()->getVideoCaptureDivice([weak = weakSelf(), anchor](const DeviceList& cameras) {
        auto self = weak.lock();
        if (!self)
            return;
        // The menu is shown even when the camera list comes back empty, with the previous group or
        // none.
        if (fillGroup(self->m_videoCaptureDevices, self->m_captureTitle, cameras) && anchor.enableArrow)
            anchor.enableArrow();
        self->createVideoMenu(anchor);
    });
}

void RoomDeviceMenus::createVideoMenu(const Anchor& anchor)
{
    // Cameras first, then the mirror heading and its two items.
    m_videoDevices = m_videoCaptureDevices;
    m_videoDevices.insert(m_videoDevices.end(), m_videoMirrorModes.begin(), m_videoMirrorModes.end());
    showMenu(m_videoMenu, m_videoDevices, anchor, &RoomDeviceMenus::updateCaptureOrMirrorMode);
}

void RoomDeviceMenus::updateCaptureOrMirrorMode(const AgoraRtcDeviceInfo& item)
{
    auto agora = AgoraManager::shareInstance();
    if (isCurrent(agora->currentVideoCaptureInfo(), item) || isCurrent(agora->currentVideoMirrorInfo(), item))
        return;
    // Every non-camera item takes the mirror branch and sets the mode from its mirror flag.
    if (item.type == kVideoCapture) {
        // On failure the marks stay as they were, so the menu still shows the engine's device.
        if (agora->setDeviceByUser(item) != 0) {
            platform::Log::write("device menu: the camera was not switched");
            return;
        }
        // The previous current item is read before makeCurrent replaces it, so its entry can be
        // unmarked.
        makeCurrent(m_videoCaptureDevices, agora->currentVideoCaptureInfo(), item, &AgoraManager::setCurrentVideoCaptureInfo);
        return;
    }
    if (agora->setMirrorModeForLocalVideo(item.mirror) != 0) {
        platform::Log::write("device menu: the mirror mode was not changed");
        return;
    }
    makeCurrent(m_videoMirrorModes, agora->currentVideoMirrorInfo(), item, &AgoraManager::setCurrentVideoMirrorInfo);
}

// === Audio menu

void RoomDeviceMenus::getDeviceAudioForClass(Anchor anchor)
{
    // Cleared so the menu waits for both fresh replies instead of showing after the first.
    m_playoutDevFinish = false;
    m_recordingDevFinish = false;
    auto agora = AgoraManager::shareInstance();
    agora->getAudioPlayoutDivice([weak = weakSelf(), anchor](const DeviceList& speakers) {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_playoutDevFinish = true;
        if (fillGroup(self->m_audioPlayoutDevices, self->m_recordingTitle, speakers) && anchor.enableArrow)
            anchor.enableArrow();
        // Both replies call this; only the second, whichever it is, finds both flags set.
        self->createAudioMenu(anchor);
    });
    agora->getAudioRecordingDivice([weak = weakSelf(), anchor](const DeviceList& microphones) {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_recordingDevFinish = true;
        if (fillGroup(self->m_audioRecordingDevices, self->m_micphoneTitle, microphones) && anchor.enableArrow)
            anchor.enableArrow();
        self->createAudioMenu(anchor);
    });
}

void RoomDeviceMenus::createAudioMenu(const Anchor& anchor)
{
    if (!m_playoutDevFinish || !m_recordingDevFinish)
        return;
    // The recording group first, then the playout group, each under its heading.
    m_audioDevices = m_audioRecordingDevices;
    m_audioDevices.insert(m_audioDevices.end(), m_audioPlayoutDevices.begin(), m_audioPlayoutDevices.end());
    showMenu(m_audioMenu, m_audioDevices, anchor, &RoomDeviceMenus::updatePlayoutOrRecording);
}

void RoomDeviceMenus::updatePlayoutOrRecording(const AgoraRtcDeviceInfo& item)
{
    auto agora = AgoraManager::shareInstance();
    if (isCurrent(agora->currentAudioPlayoutInfo(), item) || isCurrent(agora->currentAudioRecordingInfo(), item))
        return;
    // Only playout and recording types reach the engine.
    if (item.type != kAudioPlayout && item.type != kAudioRecording)
        return;
    if (agora->setDeviceByUser(item) != 0) {
        platform::Log::write("device menu: the audio device was not switched");
        return;
    }
    if (item.type == kAudioPlayout)
        makeCurrent(m_audioPlayoutDevices, agora->currentAudioPlayoutInfo(), item, &AgoraManager::setCurrentAudioPlayoutInfo);
    else
        makeCurrent(m_audioRecordingDevices, agora->currentAudioRecordingInfo(), item,
            &AgoraManager::setCurrentAudioRecordingInfo);
}
