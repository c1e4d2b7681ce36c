/*
 * Fills every control-bar title once from the localized tables, with one fixed key per field; no
 * lookup depends on another, so their order is free.
 */
#include "rooms/common/ControlBarTitles.h"

#include "platform/foundation/Localization.h"

ControlBarTitles ControlBarTitles::localized()
{
    using platform::localized;
    ControlBarTitles titles;
    // Titles come in pairs that ControlBarStatus picks between by state, such as mute with the
    // microphone on and unmute with it off.
    titles.muteButtonTitle = localized("VIDEO_MUTE_BUTTON_TITLE");
    titles.unMuteButtonTitle = localized("VIDEO_UNMUTE_BUTTON_TITLE");
    titles.enableVideoButtonTitle = localized("VIDEO_OPEN_VIEW_TITLE");
    titles.disableVideoButtonTitle = localized("VIDEO_DISABLE_VIEW_TITLE");
    titles.layoutButtonTitle = localized("VIDEO_LAYOUT_VIEW_TITLE");
    titles.shareScreenButtonTitle = localized("VIDEO_SHARE_VIEW_TITLE");
    titles.stopShareScreenButtonTitle = localized("VIDEO_STOP_SHARE_SCREEN_TITLE");
    titles.volumeButtonTitle = localized("VIDEO_VOLUME_VIEW_TITLE");
    titles.shutRemoteButtonTitle = localized("VIDEO_SHUT_REMOTE_VIEW_TITLE");
    titles.openRemoteButtonTitle = localized("VIDEO_OPEN_REMOTE_VIEW_TITLE");
    titles.closeClassButtonTitle = localized("CLOSE_ClASS_BUTTON_TITLE");
    // clockFace fills these two formats: one before the start and one during overrun.
    titles.classDoingTipsTitle = localized("CLASS_DOING_TIME_TITLE");
    titles.classEndTipsTitle = localized("CLASS_END_TIME_TITLE");
    titles.baibanButtonTitle = localized("VIDEO_SHARE_WHITEBOARD_TITLE");
    titles.allMuteButtonTitle = localized("VIDEO_ALL_MUTE_BUTTON_TITLE");
    titles.allNoMuteButtonTitle = localized("VIDEO_ALL_UNMUTE_BUTTON_TITLE");
    return titles;
}
