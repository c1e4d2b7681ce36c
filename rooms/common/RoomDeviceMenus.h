#pragma once

#include "platform/foundation/Geometry.h"
#include "services/util/AgoraRtcDeviceInfo.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class View;
}
class AgoraManager;
class MenuView;

// The two device menus of a lesson room's control bar: microphones and
// speakers behind the microphone's arrow, cameras and the mirror setting
// behind the camera's arrow. Each press lists the devices afresh (off the
// main thread, answered on it), rebuilds the menu under disabled headings and
// pops it up above the arrow; a pick switches the device, or the mirror, and
// marks it as the one in use. The lists and headings are renewed for every
// lesson; the two menus live as long as the room controller that owns this.
class RoomDeviceMenus : public std::enable_shared_from_this<RoomDeviceMenus> {
public:
    using DeviceList = std::vector<AgoraRtcDeviceInfo>;

    // Where a menu pops up: in `bar` (flipped), at the arrow's x, above the
    // bar's bottom strip by 20 points per entry. `enableArrow` makes the
    // arrow usable once its list came back with devices.
    struct Anchor {
        std::weak_ptr<platform::View> bar;
        std::weak_ptr<platform::View> arrow;
        std::weak_ptr<platform::View> bottomView;
        std::function<void()> enableArrow;
    };

    // The six headings, from the string tables.
    void configTextInformation();
    // A new lesson: every list empty, neither audio list answered.
    void reset();

    // === Camera menu
    void getDeviceVideoForClass(Anchor anchor);
    // The mirror group (a heading and the on and off items), made once per
    // lesson; the item of the engine's mirror mode is marked and current.
    void createMirrorInfo();
    void createVideoMenu(const Anchor& anchor);
    void updateCaptureOrMirrorMode(const AgoraRtcDeviceInfo& item);

    // === Audio menu: shown once both the speakers and the microphones answered.
    void getDeviceAudioForClass(Anchor anchor);
    void createAudioMenu(const Anchor& anchor);
    void updatePlayoutOrRecording(const AgoraRtcDeviceInfo& item);

    // A heading (enable off) or a plain item with `title`.
    static AgoraRtcDeviceInfo customDeviceInfo(const std::string& title, bool enable);
    // Where a menu of `entries` entries pops up above `arrow` in the bar.
    static platform::Point getMenuAtLocationPoint(const platform::View& arrow, const platform::View& bottomView, long entries);

    // === State
    const std::string& micphoneTitle() const { return m_micphoneTitle; }
    const std::string& recordingTitle() const { return m_recordingTitle; }
    const std::string& captureTitle() const { return m_captureTitle; }
    const std::string& mirrorTitle() const { return m_mirrorTitle; }
    const std::string& enableMirrorTitle() const { return m_enableMirrorTitle; }
    const std::string& disableMirrorTitle() const { return m_disableMirrorTitle; }
    const DeviceList& audioRecordingDevices() const { return m_audioRecordingDevices; }
    const DeviceList& audioPlayoutDevices() const { return m_audioPlayoutDevices; }
    const DeviceList& audioDevices() const { return m_audioDevices; }
    const DeviceList& videoCaptureDevices() const { return m_videoCaptureDevices; }
    const DeviceList& videoMirrorModes() const { return m_videoMirrorModes; }
    const DeviceList& videoDevices() const { return m_videoDevices; }
    bool playoutDevFinish() const { return m_playoutDevFinish; }
    bool recordingDevFinish() const { return m_recordingDevFinish; }
    const std::shared_ptr<MenuView>& audioMenu() const { return m_audioMenu; }
    const std::shared_ptr<MenuView>& videoMenu() const { return m_videoMenu; }

private:
    std::weak_ptr<RoomDeviceMenus> weakSelf() { return weak_from_this(); }
    // Fills `group` with a heading and `devices` when there are any; an
    // empty answer keeps the group of the last request.
    static bool fillGroup(DeviceList& group, const std::string& heading, const DeviceList& devices);
    void showMenu(std::shared_ptr<MenuView>& menu, const DeviceList& items, const Anchor& anchor,
        void (RoomDeviceMenus::*picked)(const AgoraRtcDeviceInfo&));

    std::string m_micphoneTitle;
    std::string m_recordingTitle;
    std::string m_captureTitle;
    std::string m_mirrorTitle;
    std::string m_enableMirrorTitle;
    std::string m_disableMirrorTitle;
    DeviceList m_audioRecordingDevices;
    DeviceList m_audioPlayoutDevices;
    DeviceList m_audioDevices;
    DeviceList m_videoCaptureDevices;
    DeviceList m_videoMirrorModes;
    DeviceList m_videoDevices;
    bool m_playoutDevFinish { false };
    bool m_recordingDevFinish { false };
    std::shared_ptr<MenuView> m_audioMenu;
    std::shared_ptr<MenuView> m_videoMenu;
};
