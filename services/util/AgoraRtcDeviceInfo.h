#pragma once

#include <cstdint>
#include <string>

// A media device as the device menus show it: the kit's item (type, id and
// name) with the program's three flags.
struct AgoraRtcDeviceInfo {
    // The kit's device type: 0 speaker, 1 microphone, 2 video renderer, 3 camera.
    std::int32_t type { 0 };
    std::string deviceId;
    std::string deviceName;

    // The item can be chosen; menu headings are items with this off.
    bool enable { true };
    // The item is the device in use.
    bool state { false };
    // For the camera menu's two mirror items: the mirror setting they choose.
    bool mirror { true };

    // The same physical device: type and id. The name and the menu flags do
    // not count, so a listed item marked as chosen still matches the device
    // in use that the kit reports without the mark.
    bool isSameDevice(const AgoraRtcDeviceInfo& other) const
    {
        return type == other.type && deviceId == other.deviceId;
    }

    // Equality of every field, flags included (a menu item as a value).
    bool operator==(const AgoraRtcDeviceInfo&) const = default;
};
