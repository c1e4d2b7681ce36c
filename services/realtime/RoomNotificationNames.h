#pragma once

#include "services/api/LessonAccessRefusal.h"

// The names of the notifications that the rooms post and observe on the
// default notification centre. The texts are fixed: the rooms, the tiles, the
// participant columns, the child windows and the messaging wrappers meet on
// them, so every poster and every observer uses these constants.
namespace RoomNotificationNames {

// Posted by the messaging wrappers when a room message arrives (no object;
// the sender is stored in the account first).
inline constexpr const char* RemoteUserStartShareScreen = "Remote_User_Start_ShareScreen_Key";
inline constexpr const char* RemoteUserStopShareScreen = "Remote_User_Stop_ShareScreen_Key";
inline constexpr const char* AudioMuteAll = "Audio_Mute_All_Key";
inline constexpr const char* AudioUnMuteAll = "Audio_UnMute_All_Key";
// Object {"userID": the user who came online}.
inline constexpr const char* UserOnline = "User_Online_Key";

// Posted by the API client when the lesson service refuses this program's
// lesson access because the same login holds the lesson elsewhere now (no
// object): the room leaves the lesson.
inline constexpr const char* LessonOpenedElsewhere = LessonAccessRefusal::OpenedElsewhereNotification;

// Posted by the share column's mode buttons (no object) and by the one-to-one
// room's child windows (object {"userID"}): all or one remote video off / on.
inline constexpr const char* RemoteVideoMute = "ZR_Remote_Video_Mute_NameKey";
inline constexpr const char* RemoteVideoNoMute = "ZR_Remote_Video_No_Mute_NameKey";
// Posted by the one-to-one room's child windows: the own camera off / on.
inline constexpr const char* LocalVideoMute = "ZR_Local_Video_Mute_NameKey";
inline constexpr const char* LocalVideoNoMute = "ZR_Local_Video_No_Mute_NameKey";

// Posted by the participant tiles. Double click: {"userID"}. Microphone press
// by the teacher: {"userID", "status"} with "1" when the user is muted now.
// Display flag change while paging: {"userID", "status"}, "0" shown, "1" not.
inline constexpr const char* UserStreamDoubleClick = "User_Stream_Double_Click_Key";
inline constexpr const char* UserStreamClickMute = "User_Stream_Click_Mute_Key";
inline constexpr const char* UserStreamShutupTurnPage = "User_Stream_Shutup_TurnPage_Key";

// Posted by the small-class tile strip for each tile it refreshes: {"userID"}.
inline constexpr const char* UserBigStatus = "User_Big_Status";

// Posted by the whiteboard canvas when a stroke starts (no object). The canvas
// keeps its own copy of the name (Canvas::WhiteboardNotification) because it
// lies beside the services, not above them.
inline constexpr const char* Whiteboard = "WHITEBOARD_NOTIFICATION_NAME";

} // namespace RoomNotificationNames
