#pragma once

#include "platform/foundation/Geometry.h"
#include "services/util/AgoraRtcDeviceInfo.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class MenuView;

// The microphone-and-speaker menu and the camera-and-mirror menu of a room's
// control bar. Each request lists the devices again off the main thread; the
// audio menu waits until both of its lists have answered and shows the
// microphones first, each group under a disabled heading. A list that comes
// back empty keeps the group of the previous request. Picking an item that
// is not the one in use switches to it through the media wrapper and, once
// switched, makes it the one in use. The menus are made on first use and
// kept; the lists are renewed for every lesson.
class RoomDeviceMenus {
public:
    using DeviceList = std::vector<AgoraRtcDeviceInfo>;
    // The headings, localised at the start of a lesson.
    struct Titles {
        std::string microphone;
        std::string speaker;
        std::string camera;
        std::string mirror;
        std::string enableMirror;
        std::string disableMirror;
        static Titles localized();
    };
    // How a room shows a rebuilt menu: it knows its bar and the arrow button.
    using Presenter = std::function<void(MenuView& menu)>;
    // Tells the room that a group came back non-empty (its arrow may be enabled).
    using GroupListed = std::function<void()>;

    // A new lesson: empty lists, nothing answered, these headings.
    void startLesson(Titles titles);
    const Titles& titles() const { return m_titles; }

    // A heading (enable NO) or a mirror item: the name and the flag, all
    // else at the item's defaults.
    static AgoraRtcDeviceInfo customDeviceInfo(const std::string& title, bool enable);

    // Lists speakers and microphones; once both answered, builds the audio
    // menu and hands it to `present`.
    void getDeviceAudioForClass(GroupListed listed, Presenter present);
    // Builds the mirror group when it is empty, lists the cameras and hands
    // the camera menu to `present`.
    void getDeviceVideoForClass(GroupListed listed, Presenter present);
    void createMirrorInfo();

    // A picked item: switches to it unless it is the one in use. The menu has
    // marked it already.
    void updatePlayoutOrRecording(const AgoraRtcDeviceInfo& item);
    void updateCaptureOrMirrorMode(const AgoraRtcDeviceInfo& item);

    // Where a menu pops up in the bar: over the arrow's x, as many 20-point
    // rows above the bar's strip as the menu has entries.
    static platform::Point menuPoint(double arrowX, double stripY, long itemCount);

    const std::shared_ptr<MenuView>& audioMenu() const { return m_audioMenu; }
    const std::shared_ptr<MenuView>& videoMenu() const { return m_videoMenu; }
    const DeviceList& audioPlayoutDevices() const { return m_audioPlayoutDevices; }
    const DeviceList& audioRecordingDevices() const { return m_audioRecordingDevices; }
    const DeviceList& audioDevices() const { return m_audioDevices; }
    const DeviceList& videoCaptureDevices() const { return m_videoCaptureDevices; }
    const DeviceList& videoMirrorModes() const { return m_videoMirrorModes; }
    const DeviceList& videoDevices() const { return m_videoDevices; }
    bool playoutDevFinish() const { return m_playoutDevFinish; }
    bool recordingDevFinish() const { return m_recordingDevFinish; }

private:
    void createAudioMenu(const Presenter& present);
    void createVideoMenu(const Presenter& present);
    // Makes `menu` on first use with `onPick`, rebuilds it from `items` and presents it.
    void showMenu(std::shared_ptr<MenuView>& menu, const DeviceList& items,
        std::function<void(const AgoraRtcDeviceInfo&)> onPick, const Presenter& present);
    // Replaces `group` by a heading and `found`, when anything was found.
    static bool fillGroup(DeviceList& group, const std::string& heading, const DeviceList& found);
    // Marks the mirror items by the wrapper's mirror setting.
    void markMirrorItems(bool mirror);

    Titles m_titles;
    std::shared_ptr<MenuView> m_audioMenu;
    std::shared_ptr<MenuView> m_videoMenu;
    DeviceList m_audioPlayoutDevices;
    DeviceList m_audioRecordingDevices;
    DeviceList m_audioDevices;
    DeviceList m_videoCaptureDevices;
    DeviceList m_videoMirrorModes;
    DeviceList m_videoDevices;
    bool m_playoutDevFinish { false };
    bool m_recordingDevFinish { false };
    // Answers of an earlier request that arrive after a new one started are dropped.
    std::uint64_t m_audioRequest { 0 };
    // Lives while the component does; the enumerations' answers check it.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};
