// Where the one-to-one room shows each online participant: one big with the
// others in child windows (by the online count and the identities), or all
// side by side in the split layout.
#include "rooms/one_to_one/ZRVideoViewController.h"

#include "platform/ui/Window.h"
#include "rooms/common/ShareStrip.h"
#include "rooms/one_to_one/ZRChildWindow.h"
#include "rooms/one_to_one/ZRVideoCanvas.h"
#include "rooms/one_to_one/ZRVideoView.h"
#include "services/roomstate/ZRVideoOperationManager.h"
#include "shell/widgets/ZRBaseButton.h"

#include <algorithm>

using namespace platform;

namespace {

// Where a tile goes in layout 1.
enum Place : std::int64_t { Nowhere = 0, Big = 1, ChildOne = 2, ChildTwo = 3 };
// The split layout's places (a tile's layoutMode).
constexpr std::int64_t kLeftHalf = 2;
// With two online, the own tile takes kRightHalf and the other kLeftHalf. With three,
// changeAllLayoutLocalToMedium gives the own tile kRightBottom and shares kLeftHalf and kRightTop
// between the other two.
constexpr std::int64_t kRightHalf = 3;
constexpr std::int64_t kRightTop = 4;
constexpr std::int64_t kRightBottom = 5;

} // namespace

// Walks the video area's subviews from last to first, so the most recently added ZRVideoCanvas
// wins. Subviews that are not canvases are skipped, and nullptr comes back when the area holds no
// canvas.
std::shared_ptr<ZRVideoCanvas> ZRVideoViewController::bigCanvas()
{
    // The topmost tile of the video area is the one shown big.
    const auto& tiles = videoView()->videoCanvasView()->subviews();
    for (auto it = tiles.rbegin(); it != tiles.rend(); ++it)
        if (auto tile = std::dynamic_pointer_cast<ZRVideoCanvas>(*it))
            return tile;
    return nullptr;
}

// With no room window the child is left unattached and nothing else changes.
void ZRVideoViewController::attach(const std::shared_ptr<Window>& child)
{
    auto host = roomWindow();
    if (!host)
        return;
    // While the room window is the local share's strip, what hangs on it
    // keeps the place the share gives it: the capture stays where it began.
    if (stripStands())
        ShareStrip::attach(*host, { child });
    else
        host->addChildWindow(child, WindowOrdering::Above);
}

// Runs attach again only for child windows already hanging on the room window. They then pick up
// whichever attachment fits the strip's current state, and windows not attached stay so.
void ZRVideoViewController::reattachTiles()
{
    auto host = roomWindow();
    for (const auto& window : { childWindowOne(), childWindowTwo() })
        if (host && window->parentWindow() == host)
            attach(window);
}

// Without a room window nothing is removed.
void ZRVideoViewController::detach(const std::shared_ptr<Window>& child)
{
    if (auto host = roomWindow())
        host->removeChildWindow(child);
}

// The restore mode is recorded before the move so restoreLayoutAllVideo can return the tile to
// this window after the split layout. The window is neither framed nor attached here; callers do
// that.
void ZRVideoViewController::placeInChildWindow(
    const std::shared_ptr<ZRChildWindow>& window, const std::shared_ptr<ZRVideoCanvas>& canvas, std::int64_t restoreMode)
{
    canvas->setRestoreMode(restoreMode);
    window->addCanvasVideo(canvas);
}

// === Online and offline

void ZRVideoViewController::updateCanvasDisplayForWindow(const std::string& userID, bool online)
{
    // A user with no canvas is ignored entirely, and the online list is left unchanged too.
    auto canvas = canvasFor(userID);
    if (!canvas)
        return;
    canvas->videoView()->setHidden(!online);
    auto& users = m_voManager->onlineUsers();
    bool split = m_voManager->windowDisplayLayout() == kSplitLayout;
    if (online) {
        // Each user is kept in the list once, so a repeated online notice adds no duplicate. The
        // layouts switch on the list's size.
        if (std::find(users.begin(), users.end(), userID) == users.end())
            users.push_back(userID);
        // In the split layout the count change is flagged, so the next return to layout 1 rebuilds
        // from the count instead of restoring recorded places. Then every online tile is laid out
        // in halves again.
        if (split) {
            m_voManager->setChannleUserCountChange(true);
            changeAllLayoutLocalToMedium();
        } else {
            updateCanvasDisplayOnWindow(canvas);
            canvas->updateVideoDisplayStatus(true);
        }
        return;
    }
    // Removes every occurrence of the user, so the offline branches below already see the list
    // without them.
    users.erase(std::remove(users.begin(), users.end(), userID), users.end());
    if (split) {
        m_voManager->setChannleUserCountChange(true);
        changeAllLayoutLocalToMedium();
        // changeAllLayoutLocalToMedium only lays out online users, so the leaving tile has to be
        // taken out of the area here.
        canvas->removeFromSuperview();
    } else {
        updateCanvasDisplayByUserOffline(canvas);
    }
}

void ZRVideoViewController::updateCanvasDisplayOnWindow(const std::shared_ptr<ZRVideoCanvas>& canvas)
{
    // While a share runs, tiles are placed by the share's rules. The count change is flagged so
    // that ending the share rebuilds layout 1 from the count rather than from the recorded tiles.
    if (m_voManager->classStatusType() == kSharingStatus) {
        m_voManager->setChannleUserCountChange(true);
        if (ownUserShares())
            ownerShareScreenRemoterUserJoined();
        else
            remoteUserShareScreenOtherUserJoined();
        return;
    }
    userCountDisplayVideo(canvas);
}

void ZRVideoViewController::userCountDisplayVideo(const std::shared_ptr<ZRVideoCanvas>& canvas)
{
    // A null canvas means a full rebuild. Both windows get an empty frame first, so a window the
    // count's branch does not fill again stays empty.
    if (!canvas) {
        childWindowOne()->setFrame({}, Display::Later);
        childWindowTwo()->setFrame({}, Display::Later);
    }
    // Only one, two or three online users are laid out; zero or more than three changes nothing.
    switch (m_voManager->onlineUsers().size()) {
    case 1:
        onlineUserOnlyOne();
        break;
    case 2:
        onlineUserHaveTwo();
        break;
    case 3:
        onlineUserHaveThree();
        break;
    default:
        break;
    }
}

void ZRVideoViewController::onlineUserOnlyOne()
{
    // front() needs a non-empty list, which the size switch guarantees; the single online user
    // goes big whatever their identity.
    if (auto canvas = canvasFor(m_voManager->onlineUsers().front()))
        videoView()->addCanvasVideo(canvas);
}

namespace {

// Layout 1 with two online, the own user not yet among them: where a tile of
// `identity` goes, seen by `own`.
std::int64_t placeOfTwo(std::int64_t own, std::int64_t identity)
{
    constexpr std::int64_t kTeacher = ZRVideoViewController::kTeacher;
    constexpr std::int64_t kAssistant = ZRVideoViewController::kAssistant;
    constexpr std::int64_t kStudent = ZRVideoViewController::kStudent;
    // Example: a teacher who sees a student and an assistant gets the student big and the
    // assistant in child window one. An identity outside the three gives Nowhere, and that tile is
    // not placed.
    if (own == kTeacher)
        return identity == kTeacher ? ChildTwo : identity == kStudent ? Big : identity == kAssistant ? ChildOne : Nowhere;
    if (own == kAssistant)
        return identity == kTeacher ? Big : identity == kStudent ? ChildOne : identity == kAssistant ? ChildTwo : Nowhere;
    // Any own type other than teacher or assistant lands here: the teacher goes big, the assistant
    // into child window one and the student into child window two.
    return identity == kTeacher ? Big : identity == kStudent ? ChildTwo : identity == kAssistant ? ChildOne : Nowhere;
}

// Layout 1 with three online: the identity shown big and the one in child
// window one, seen by `own`; every other tile (the own one) goes into child
// window two.
std::pair<std::int64_t, std::int64_t> bigAndChildOneOfThree(std::int64_t own)
{
    if (own == ZRVideoViewController::kTeacher)
        return { ZRVideoViewController::kStudent, ZRVideoViewController::kAssistant };
    // Example: an assistant sees the teacher big and the student in child window one, with its own
    // tile in child window two.
    if (own == ZRVideoViewController::kAssistant)
        return { ZRVideoViewController::kTeacher, ZRVideoViewController::kStudent };
    return { ZRVideoViewController::kTeacher, ZRVideoViewController::kAssistant };
}

} // namespace

void ZRVideoViewController::onlineUserHaveTwo()
{
    const auto& users = m_voManager->onlineUsers();
    bool ownOnline = std::find(users.begin(), users.end(), m_userID) != users.end();
    for (const auto& id : users) {
        auto canvas = canvasFor(id);
        if (!canvas)
            continue;
        // When the own user is online, the other tile goes big and the own tile into child window
        // two; otherwise placeOfTwo decides by identity. The Place value is also the restore mode
        // that restoreLayoutAllVideo reads, because ChildOne and ChildTwo are passed straight into
        // placeInChildWindow.
        std::int64_t place = ownOnline ? (id == m_userID ? ChildTwo : Big) : placeOfTwo(m_userType, canvas->indentityType());
        if (place == Big) {
            videoView()->addCanvasVideo(canvas);
        } else if (place == ChildOne || place == ChildTwo) {
            const auto& window = place == ChildOne ? childWindowOne() : childWindowTwo();
            placeInChildWindow(window, canvas, place);
            // The window is sized only when it has no frame yet, so a window the user moved keeps
            // its spot.
            calculatedSisplayRangeForChildWindow(*window, true);
            attach(window);
        }
    }
}

void ZRVideoViewController::onlineUserHaveThree()
{
    auto [bigIdentity, childOneIdentity] = bigAndChildOneOfThree(m_userType);
    for (const auto& id : m_voManager->onlineUsers()) {
        auto canvas = canvasFor(id);
        if (!canvas)
            continue;
        // Tiles are matched by identity type, not by user ID. A tile matching neither identity,
        // such as the own one, goes into child window two.
        if (canvas->indentityType() == bigIdentity)
            videoView()->addCanvasVideo(canvas);
        else if (canvas->indentityType() == childOneIdentity)
            placeInChildWindow(childWindowOne(), canvas, ChildOne);
        else
            placeInChildWindow(childWindowTwo(), canvas, ChildTwo);
    }
    calculatedSisplayRangeForChildWindow(*childWindowOne(), true);
    calculatedSisplayRangeForChildWindow(*childWindowTwo(), true);
    // Runs after both windows have frames, because the overlap check below does nothing while
    // either frame is empty.
    updateLayoutChildWindowForVideo();
    attach(childWindowOne());
    attach(childWindowTwo());
}

void ZRVideoViewController::updateCanvasDisplayByUserOffline(const std::shared_ptr<ZRVideoCanvas>& canvas)
{
    // While sharing, the count change is only flagged; the share's own end later rebuilds layout
    // 1.
    if (m_voManager->classStatusType() == kSharingStatus)
        m_voManager->setChannleUserCountChange(true);
    // Hides the window, gives it an empty frame so the next display computes a fresh default spot,
    // and takes it off the room window.
    auto closeChild = [this](const std::shared_ptr<ZRChildWindow>& window) {
        window->orderOut();
        calculatedSisplayRangeForChildWindow(*window, false);
        detach(window);
    };
    // A tile leaving a child window closes only that window; the big tile and the other window
    // stay as they are.
    if (canvas->layoutMode() == ZRVideoCanvas::kLayoutInChildWindow) {
        for (const auto& window : { childWindowOne(), childWindowTwo() })
            if (window->canvas() == canvas)
                closeChild(window);
    } else {
        // The list no longer holds the leaving user, since updateCanvasDisplayForWindow erased
        // them before calling here. Counts other than one or two rebuild nothing.
        const auto& users = m_voManager->onlineUsers();
        // Example: three were online and the big tile leaves, which leaves one: the remaining tile
        // goes big and both child windows close.
        if (users.size() == 1) {
            if (auto remaining = canvasFor(users.front()))
                videoView()->addCanvasVideo(remaining);
            closeChild(childWindowOne());
            closeChild(childWindowTwo());
        } else if (users.size() == 2) {
            closeChild(childWindowOne());
            for (const auto& id : users) {
                auto tile = canvasFor(id);
                if (!tile)
                    continue;
                if (tile->indentityType() == m_userType)
                    placeInChildWindow(childWindowTwo(), tile, ChildTwo);
                else
                    videoView()->addCanvasVideo(tile);
            }
            calculatedSisplayRangeForChildWindow(*childWindowTwo(), true);
            attach(childWindowTwo());
        }
    }
    // The leaving tile is removed from its superview in every branch.
    canvas->removeFromSuperview();
}

// === Child window frames

void ZRVideoViewController::calculatedSisplayRangeForChildWindow(ZRChildWindow& window, bool display)
{
    // Hiding is an empty frame applied later, which also resets the window's remembered position.
    if (!display) {
        window.setFrame({}, Display::Later);
        return;
    }
    // A window that already has a width keeps its frame and is only redrawn, so a spot the user
    // chose survives hiding that did not empty the frame.
    if (window.frame().width() > 0) {
        window.setFrame(window.frame(), Display::Now);
        return;
    }
    auto host = roomWindow();
    Rect room = host ? host->frame() : Rect {};
    // Otherwise the window is sized for its layout mode and put against the room's right edge,
    // kChildWindowTopGap below the top. Example: a room spanning 0..1280 by 0..800, a size of
    // 320x180 and a gap of 40 give the origin (960, 580). With no room window the room rect is
    // empty.
    Size size = ZRChildWindow::sizeForLayoutMode(window.windowLayoutMode());
    window.setFrame({ room.maxX() - size.width, room.maxY() - size.height - kChildWindowTopGap, size.width, size.height },
        Display::Now);
}

void ZRVideoViewController::resetDefaultPointForChildWindwo()
{
    auto host = roomWindow();
    Rect room = host ? host->frame() : Rect {};
    // Both windows get the same origin from kChildWindowSize, not from each window's own size. The
    // call below then moves window two off window one.
    Point origin { room.maxX() - kChildWindowSize.width, room.maxY() - kChildWindowSize.height - kChildWindowTopGap };
    childWindowTwo()->setFrameOrigin(origin);
    childWindowOne()->setFrameOrigin(origin);
    updateLayoutChildWindowForVideo();
}

void ZRVideoViewController::updateLayoutChildWindowForVideo()
{
    Rect one = childWindowOne()->frame();
    Rect two = childWindowTwo()->frame();
    // Nothing is separated while either window has an empty frame.
    if (one == Rect {} || two == Rect {})
        return;
    auto host = roomWindow();
    Rect room = host ? host->frame() : Rect {};
    // Window two is moved only while window one still reaches the room's top default band.
    // Example: room maxY 800, height 180, gap 40: window one at its default has maxY 760, which is
    // above 580, so the check goes on; dragged down to maxY 500, it ends here.
    if (one.maxY() <= room.maxY() - kChildWindowSize.height - kChildWindowTopGap)
        return;
    // The overlap test compares only window two's far corner with window one's origin. Window two
    // then keeps its x and size and gets y = one.y minus its own height.
    if (two.maxY() > one.y() && two.maxX() > one.x())
        childWindowTwo()->setFrame({ two.x(), one.y() - two.height(), two.width(), two.height() }, Display::Now);
}

// === Swapping and the big tile

void ZRVideoViewController::clickZRChildWindow(
    const std::shared_ptr<ZRChildWindow>& window, const std::shared_ptr<ZRVideoCanvas>& canvas)
{
    hideVolumeSlider();
    // Swaps are refused during a share and when the window or canvas is missing. Callers that swap
    // on the way into a share run before the status becomes sharing.
    if (m_voManager->classStatusType() == kSharingStatus || !window || !canvas)
        return;
    auto big = bigCanvas();
    // The big tile takes over the clicked tile's restore mode, so a later restore returns it to
    // the window it now sits in. Clicking the tile that is already big only adds it again.
    if (big && big != canvas) {
        big->setRestoreMode(canvas->restoreMode());
        window->switchCanvasVideo(big);
    }
    videoView()->switchCanvasVideo(canvas);
}

// A click on the big view only closes the volume panel.
void ZRVideoViewController::clickBigView() { hideVolumeSlider(); }

// === The split layout

void ZRVideoViewController::localLayoutEvent(ZRBaseButton& button)
{
    hideVolumeSlider();
    // With one or no online users the toggle is ignored, and the button keeps its state.
    if (m_voManager->onlineUsers().size() <= 1)
        return;
    button.setCustomStatus(!button.customStatus());
    if (button.customStatus()) {
        // The child window frames are saved before the split, so restoreLayoutAllVideo can put the
        // windows back where they were.
        m_childOneFrame = childWindowOne()->frame();
        m_childTwoFrame = childWindowTwo()->frame();
        m_voManager->setWindowDisplayLayout(kSplitLayout);
        changeAllLayoutLocalToMedium();
    } else {
        m_voManager->setWindowDisplayLayout(kBigLayout);
        restoreLayoutAllVideo();
    }
}

void ZRVideoViewController::changeAllLayoutLocalToMedium()
{
    const auto& users = m_voManager->onlineUsers();
    // Order matters: the mode is set first, then the tile is added to the area again, then
    // constraints are applied. updateCanvasLayout does nothing for a tile without a superview.
    auto lay = [this](const std::shared_ptr<ZRVideoCanvas>& canvas, std::int64_t mode) {
        canvas->setLayoutMode(mode);
        updateViewCanvasLevelByLayout(canvas);
        updateCanvasLayout(canvas);
    };
    if (users.size() == 3) {
        for (const auto& id : users) {
            auto canvas = canvasFor(id);
            if (!canvas)
                continue;
            std::int64_t mode;
            // Example with three: a teacher sees the assistant at right top and the student at
            // left half. A student or assistant sees the teacher at left half and the other remote
            // at right top.
            if (id == m_userID)
                mode = kRightBottom;
            else if (m_userType == kTeacher)
                mode = canvas->indentityType() == kAssistant ? kRightTop : kLeftHalf;
            else
                mode = canvas->indentityType() == kTeacher ? kLeftHalf : kRightTop;
            lay(canvas, mode);
        }
    } else if (users.size() == 2) {
        for (const auto& id : users)
            if (auto canvas = canvasFor(id))
                lay(canvas, id == m_userID ? kRightHalf : kLeftHalf);
    } else if (users.size() == 1) {
        // A lone user goes big instead of taking a half.
        if (auto canvas = canvasFor(users.front()))
            videoView()->addCanvasVideo(canvas);
    }
    // The child windows are hidden for every count, since the split layout shows all tiles inside
    // the area.
    childWindowOne()->orderOut();
    childWindowTwo()->orderOut();
}

void ZRVideoViewController::updateViewCanvasLevelByLayout(const std::shared_ptr<ZRVideoCanvas>& canvas)
{
    // Adding the tile again makes it the last subview, which is the one bigCanvas returns. The
    // control bar's level is refreshed after the change of order.
    videoView()->videoCanvasView()->addSubview(canvas);
    canvas->updateNetworkImageLocationLeft();
    videoView()->updateControlBarLevel();
}

void ZRVideoViewController::updateCanvasLayout(const std::shared_ptr<ZRVideoCanvas>& canvas)
{
    if (!canvas || !canvas->superview())
        return;
    auto mode = canvas->layoutMode();
    // Modes outside 1..6 leave the constraints untouched.
    if (mode < 1 || mode > 6)
        return;
    auto area = videoView()->videoCanvasView();
    auto main = std::static_pointer_cast<View>(videoView());
    // Halves of the video area itself, so a resized window lays the split
    // layout out again with the next layout pass.
    canvas->remakeConstraints([&](ConstraintMaker& make) {
        // Mode 1 fills the area and mode 6 is a kChildWindowSize tile at the area's top right.
        // Both return before the half-size rules, which every mode from 2 to 5 shares.
        switch (mode) {
        case 1:
            make.edges().equalTo(area);
            return;
        case 6:
            make.right().top().equalTo(area);
            make.size().equalTo(kChildWindowSize);
            return;
        case kLeftHalf:
            make.left().equalTo(area);
            make.centerY().equalTo(area);
            break;
        case kRightHalf:
            make.right().equalTo(area);
            make.centerY().equalTo(area);
            break;
        case kRightTop:
            make.right().equalTo(area);
            // The right-top and right-bottom tiles align their top or bottom edge to the video
            // view itself, not to the area.
            make.top().equalTo(main);
            break;
        case kRightBottom:
            make.right().equalTo(area);
            make.bottom().equalTo(main);
            break;
        }
        // Example: an area of 1280x720 gives each split tile 640x360.
        make.width().equalTo(area).multipliedBy(0.5);
        make.height().equalTo(area).multipliedBy(0.5);
    });
}

void ZRVideoViewController::restoreLayoutAllVideo()
{
    // If the count changed while split, the recorded places are stale. The layout is rebuilt from
    // the count and the flag is cleared.
    if (m_voManager->channleUserCountChange()) {
        updateCanvasDisplayOnWindow(nullptr);
        m_voManager->setChannleUserCountChange(false);
        return;
    }
    for (const auto& id : m_voManager->onlineUsers()) {
        auto canvas = canvasFor(id);
        if (!canvas)
            continue;
        // Each tile goes back to its restore mode; a tile with none of the three modes is not
        // placed.
        switch (canvas->restoreMode()) {
        case Big:
            videoView()->addCanvasVideo(canvas);
            break;
        case ChildOne:
            childWindowOne()->addCanvasVideo(canvas);
            attach(childWindowOne());
            break;
        case ChildTwo:
            childWindowTwo()->addCanvasVideo(canvas);
            attach(childWindowTwo());
            break;
        default:
            break;
        }
        // The saved frames are applied inside the loop, once per tile, with the same result each
        // time.
        childWindowTwo()->setFrame(m_childTwoFrame, Display::Now);
        childWindowOne()->setFrame(m_childOneFrame, Display::Now);
    }
}

// === Placement while a share runs

void ZRVideoViewController::ownerShareScreenRemoterUserJoined()
{
    const auto& users = m_voManager->onlineUsers();
    for (const auto& id : users) {
        auto canvas = canvasFor(id);
        if (!canvas)
            continue;
        auto identity = canvas->indentityType();
        // During the own share, the own tile is the big one.
        if (id == m_userID) {
            videoView()->addCanvasVideo(canvas);
            continue;
        }
        // An assistant puts the student into child window one; any other own type puts the
        // assistant there. Every other remote goes into child window two.
        bool childOne = m_userType == kAssistant ? identity == kStudent : identity == kAssistant;
        placeInChildWindow(childOne ? childWindowOne() : childWindowTwo(), canvas, childOne ? ChildOne : ChildTwo);
    }
    // Counts other than two or three leave the windows unattached and unpositioned.
    if (users.size() == 2) {
        attach(childWindowTwo());
    } else if (users.size() == 3) {
        attach(childWindowOne());
        attach(childWindowTwo());
    } else {
        return;
    }
    // The windows are placed beside the shared area.
    updateChildWindowToRightTop();
}

void ZRVideoViewController::remoteUserShareScreenOtherUserJoined()
{
    auto sharer = canvasFor(m_sharerID);
    const auto& users = m_voManager->onlineUsers();
    for (const auto& id : users) {
        auto canvas = canvasFor(id);
        if (!canvas)
            continue;
        // The sharer goes big, the own tile into child window two and any other remote into child
        // window one.
        if (canvas == sharer)
            videoView()->addCanvasVideo(canvas);
        else if (id == m_userID)
            placeInChildWindow(childWindowTwo(), canvas, ChildTwo);
        else
            placeInChildWindow(childWindowOne(), canvas, ChildOne);
    }
    // Only windows holding a tile for this count are sized and attached.
    if (users.size() == 2) {
        calculatedSisplayRangeForChildWindow(*childWindowTwo(), true);
        attach(childWindowTwo());
    } else if (users.size() == 3) {
        calculatedSisplayRangeForChildWindow(*childWindowOne(), true);
        calculatedSisplayRangeForChildWindow(*childWindowTwo(), true);
        updateLayoutChildWindowForVideo();
        attach(childWindowOne());
        attach(childWindowTwo());
    }
}
