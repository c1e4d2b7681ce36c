#pragma once

#include "platform/foundation/Geometry.h"

namespace platform {

// Style-mask bits of a window.
namespace WindowStyle {
constexpr unsigned Borderless = 0;
constexpr unsigned Titled = 1;
constexpr unsigned Closable = 2;
constexpr unsigned Miniaturizable = 4;
constexpr unsigned Resizable = 8;
constexpr unsigned NonactivatingPanel = 128;
constexpr unsigned FullScreen = 16384;
constexpr unsigned FullSizeContentView = 32768;
} // namespace WindowStyle

// Window levels; any other integer is a level too, higher in front.
namespace WindowLevel {
constexpr int Normal = 0;
constexpr int Floating = 3;
constexpr int ModalPanel = 8;
constexpr int PopUpMenu = 101;
constexpr int ScreenSaver = 1000;
} // namespace WindowLevel

// Collection-behaviour bits.
namespace CollectionBehavior {
constexpr unsigned Default = 0;
constexpr unsigned CanJoinAllSpaces = 1;
constexpr unsigned MoveToActiveSpace = 2;
constexpr unsigned Managed = 4;
constexpr unsigned Transient = 8;
constexpr unsigned Stationary = 16;
constexpr unsigned FullScreenPrimary = 128;
constexpr unsigned FullScreenAuxiliary = 256;
constexpr unsigned FullScreenNone = 512;
} // namespace CollectionBehavior

enum class WindowButton { Close = 0, Miniaturize = 1, Zoom = 2 };
enum class TitleVisibility { Visible = 0, Hidden = 1 };
enum class WindowOrdering { Below = -1, Out = 0, Above = 1 };
// Whether a child window travels with its parent when the parent moves, or
// keeps its own place on the screen (it still hides and shows with it).
enum class ChildMotion { FollowsParent, KeepsPlace };
enum class BackingStore { Retained = 0, Nonretained = 1, Buffered = 2 };
enum class AnimationBehavior { Default = 0, None = 2, DocumentWindow = 3, UtilityWindow = 4, AlertPanel = 5 };

// How a window stands on the screen, to put it back so later: its frame
// out of zoom and full screen, and whether it is zoomed or full screen.
struct WindowPlacement {
    Rect frame;
    bool zoomed { false };
    bool fullScreen { false };
    bool operator==(const WindowPlacement&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const WindowPlacement& placement)
{
    return os << placement.frame << (placement.zoomed ? " zoomed" : "") << (placement.fullScreen ? " full screen" : "");
}

// Whether a frame change is drawn at once or with the next display pass.
enum class Display { Later, Now };

// How a window treats clicks: by default a window that is not opaque lets
// clicks through where nothing is drawn; Ignore and Accept override that.
enum class MouseEventsPolicy { Default, Ignore, Accept };

// Answers of sheets and alerts.
namespace ModalResponse {
constexpr long FirstButton = 1000;
constexpr long SecondButton = 1001;
constexpr long ThirdButton = 1002;
constexpr long Stop = -1000;
constexpr long Abort = -1001;
constexpr long Cancel = 0;
constexpr long OK = 1;
} // namespace ModalResponse

} // namespace platform
