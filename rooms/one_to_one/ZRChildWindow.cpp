/*
 * Builds a borderless floating window whose content is a 20-point tool bar of three size buttons
 * over a view holding one video tile. The size mode is the single state. updateTitleButtonImage
 * marks the matching button selected and deaf to clicks, and clickLayoutWindowOperation sizes the
 * frame from it; both run through updateWindowFrameAndTitleButtonStatus. A size button sets the
 * mode and then resizes at once, posts a notification asking the room to switch the video, or does
 * nothing. The tile's delegate calls (maxWindowForVideo, minWindowForVideo, openLocalVideoWindow)
 * do the resizing, and a click on the tile goes to the window's delegate together with the tile.
 */
#include "rooms/one_to_one/ZRChildWindow.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "rooms/one_to_one/ZRChildWindowDelegate.h"
#include "rooms/one_to_one/ZRVideoCanvas.h"
#include "services/account/QVAccount.h"
#include "services/realtime/AgoraManager.h"
#include "services/realtime/RoomNotificationNames.h"
#include "services/roomstate/ZRVideoOperationManager.h"
#include "services/util/MediaUserID.h"
#include "shell/widgets/ZRBaseButton.h"
#include "shell/widgets/ZRBaseView.h"
#include "whiteboard/tools/ToolWindowLook.h"

using namespace platform;

namespace {

constexpr double kToolBarWhite = 38.0 / 255;

} // namespace

ZRChildWindow::ZRChildWindow(Rect contentRect, unsigned styleMask, BackingStore backing, bool defer)
    : Window(contentRect, styleMask, backing, defer)
{
}

void ZRChildWindow::initialize()
{
    // Base set-up comes first. configUI must make the views before layoutConfigUI constrains them,
    // or the constraints would be made on null pointers.
    Window::initialize();
    // No title bar, no buttons, no shadow: only the content, movable by
    // dragging its tool bar.
    makeBorderlessLooking(*this, kToolBarWhite);
    setMovableByWindowBackground(true);
    configUI();
    layoutConfigUI();
}

// Any value other than big or small gives the medium size.
Size ZRChildWindow::sizeForLayoutMode(std::int64_t mode)
{
    switch (mode) {
    case kBigLayout:
        return kBigSize;
    case kSmallLayout:
        return kSmallSize;
    default:
        return kMediumSize;
    }
}

std::shared_ptr<ZRBaseButton> ZRChildWindow::makeSizeButton(
    const std::string& image, void (ZRChildWindow::*action)(ZRBaseButton&))
{
    // The action is bound to a weak reference to the window. The button shows only its image,
    // above an empty title.
    auto button = ZRBaseButton::buttonWithTitle("", Image::named(image), bindAction(weakAs<ZRChildWindow>(), action));
    button->setImagePosition(ImagePosition::ImageAbove);
    button->setImageHugsTitle(true);
    button->setButtonType(ButtonType::MomentaryChange);
    button->setBezelStyle(5);
    button->setBordered(false);
    button->setTitle("");
    button->setAlternateTitle("");
    return button;
}

void ZRChildWindow::configUI()
{
    m_videoCanvasView = create<ZRBaseView>();
    m_toolBar = create<View>();
    m_toolBar->layer().setBackgroundColor(Color::grey(kToolBarWhite));
    m_smallSelectedButton = makeSizeButton("toolbar_small_btn_normal_icon", &ZRChildWindow::clickSmallSelectedButton);
    m_mediumSelectedButton
        = makeSizeButton("toolbar_medium_btn_selected_icon", &ZRChildWindow::clickMediumSelectedButton);
    // The medium button starts selected and deaf to clicks, matching the medium mode that
    // addCanvasVideo sets.
    m_mediumSelectedButton->setIgnoresClick(true);
    m_bigSelectedButton = makeSizeButton("toolbar_big_btn_normal_icon", &ZRChildWindow::clickBigSelectedButton);

    auto content = contentView();
    content->addSubview(m_videoCanvasView);
    content->addSubview(m_toolBar);
    m_toolBar->addSubview(m_smallSelectedButton);
    m_toolBar->addSubview(m_mediumSelectedButton);
    m_toolBar->addSubview(m_bigSelectedButton);
}

void ZRChildWindow::layoutConfigUI()
{
    auto content = contentView();
    m_toolBar->makeConstraints([&](ConstraintMaker& make) {
        make.left().right().top().equalTo(content);
        make.height().equalTo(kToolBarHeight);
    });
    m_videoCanvasView->makeConstraints([&](ConstraintMaker& make) {
        make.left().right().bottom().equalTo(content);
        make.top().equalTo(content).offset(kToolBarHeight);
    });
    // Chains the buttons left to right, each kSizeButtonGap after the previous one: small runs
    // from 10 to 24, medium from 34 to 48 and big from 58 to 72 points.
    std::shared_ptr<View> previous;
    for (const auto& button : { m_smallSelectedButton, m_mediumSelectedButton, m_bigSelectedButton }) {
        button->makeConstraints([&](ConstraintMaker& make) {
            if (previous)
                make.left().equalTo(previous->rightAnchor()).offset(kSizeButtonGap);
            else
                make.left().equalTo(m_toolBar).offset(kSizeButtonGap);
            make.top().bottom().equalTo(m_toolBar);
            make.width().equalTo(kSizeButtonWidth);
        });
        previous = button;
    }
}

std::shared_ptr<ZRVideoCanvas> ZRChildWindow::canvas() const
{
    // While the room swaps tiles the old one may still be here for a moment;
    // the window's tile is the one it has held longest, as it was first added.
    for (const auto& view : m_videoCanvasView->subviews())
        if (auto tile = std::dynamic_pointer_cast<ZRVideoCanvas>(view))
            return tile;
    // Views of any other kind in the container are passed over; an empty container gives null.
    return nullptr;
}

bool ZRChildWindow::isOwnWindow() const
{
    // A window with no user ID is never the local user's own.
    return !m_userID.empty() && QVAccount::getUserID().value_or("") == m_userID;
}

// === Taking a tile

void ZRChildWindow::takeCanvas(const std::shared_ptr<ZRVideoCanvas>& canvas)
{
    // The tile is set up for the child window and made to report to it before it is added. The
    // window's user ID follows the tile, and the media manager's stream type is set for that user.
    canvas->setLayoutMode(ZRVideoCanvas::kLayoutInChildWindow);
    canvas->setCDelegate(sharedAs<ZRChildWindow>());
    m_userID = canvas->userID();
    m_videoCanvasView->addSubview(canvas);
    canvas->remakeConstraintsForCanvas(m_videoCanvasView);
    AgoraManager::shareInstance()->setVideoStreamType(true, mediaUserIDFromText(m_userID));
}

void ZRChildWindow::addCanvasVideo(const std::shared_ptr<ZRVideoCanvas>& canvas)
{
    m_windowLayoutMode = kMediumLayout;
    takeCanvas(canvas);
}

void ZRChildWindow::switchCanvasVideo(const std::shared_ptr<ZRVideoCanvas>& canvas)
{
    takeCanvas(canvas);
    // Which flag counts as video off depends on whose tile it is: the camera's mute for the own
    // tile, the local mute of that stream for a remote one. A remote tile with video on swapped
    // into a small window grows it to medium; one with video off shrinks a big window to small.
    bool videoOff = isOwnWindow() ? canvas->muteVideoStream() : canvas->localMuteRemoteVideoSream();
    if (videoOff) {
        if (m_windowLayoutMode != kSmallLayout)
            minWindowForVideo();
        canvas->videoTipImageView()->setHidden(true);
    } else if (m_windowLayoutMode == kSmallLayout) {
        mediumWindowForVideo();
    }
}

// === Sizes

void ZRChildWindow::maxWindowForVideo()
{
    m_windowLayoutMode = kBigLayout;
    updateWindowFrameAndTitleButtonStatus();
}

void ZRChildWindow::mediumWindowForVideo()
{
    m_windowLayoutMode = kMediumLayout;
    updateWindowFrameAndTitleButtonStatus();
}

void ZRChildWindow::minWindowForVideo()
{
    m_windowLayoutMode = kSmallLayout;
    updateWindowFrameAndTitleButtonStatus();
}

void ZRChildWindow::changeTomediumWindowForVideo()
{
    if (m_windowLayoutMode != kMediumLayout)
        mediumWindowForVideo();
}

void ZRChildWindow::openLocalVideoWindow()
{
    if (m_windowLayoutMode == kBigLayout)
        maxWindowForVideo();
    else
        mediumWindowForVideo();
}

void ZRChildWindow::updateWindowFrameAndTitleButtonStatus()
{
    updateTitleButtonImage();
    clickLayoutWindowOperation();
}

void ZRChildWindow::updateTitleButtonImage()
{
    auto mark = [](ZRBaseButton& button, bool selected, const char* selectedImage, const char* normalImage) {
        button.setIgnoresClick(selected);
        button.setImage(Image::named(selected ? selectedImage : normalImage));
    };
    bool big = m_windowLayoutMode == kBigLayout;
    bool small = m_windowLayoutMode == kSmallLayout;
    mark(*m_bigSelectedButton, big, "toolbar_big_btn_selected_icon", "toolbar_big_btn_normal_icon");
    mark(*m_mediumSelectedButton, !big && !small, "toolbar_medium_btn_selected_icon", "toolbar_medium_btn_normal_icon");
    mark(*m_smallSelectedButton, small, "toolbar_small_btn_selected_icon", "toolbar_small_btn_normal_icon");
}

void ZRChildWindow::clickLayoutWindowOperation()
{
    // The top right corner stays where it is: the window grows or shrinks
    // to the left and downwards.
    Size size = sizeForLayoutMode(m_windowLayoutMode);
    const Rect& old = frame();
    // Worked: a 220 x 165 window at x 500 going big (640 x 480) moves to x 500 - 420 = 80, and its
    // y drops by 315.
    Point origin { old.x() - (size.width - old.width()), old.y() - (size.height - old.height()) };
    setFrame({ origin, size }, Display::Now);
}

// === Size buttons

void ZRChildWindow::postVideoNotification(const char* name) const
{
    NotificationInfo info;
    // The user ID goes in only when it is known; the notification has no sender object.
    if (!m_userID.empty())
        info["userID"] = m_userID;
    NotificationCenter::defaultCenter().post(name, nullptr, std::move(info));
}

void ZRChildWindow::openVideoForSize(std::int64_t mode, const ZRBaseButton& pressed)
{
    // The mode is the size to reach once the video is on; it is set even
    // when nothing else happens.
    m_windowLayoutMode = mode;
    // The selected button ignores clicks, as set by updateTitleButtonImage, so pressing the
    // current size changes nothing beyond the mode.
    if (pressed.ignoresClick())
        return;
    auto state = ZRVideoOperationManager::shareManager();
    // For the own window only the local video state matters. For a remote one, either all remote
    // videos off or this tile's stream muted locally means asking for the video back instead of
    // resizing.
    if (isOwnWindow()) {
        if (state->localVideoClose())
            postVideoNotification(RoomNotificationNames::LocalVideoNoMute);
        else
            openLocalVideoWindow();
        return;
    }
    // The tile may be null, and then only the all-remote flag decides.
    auto tile = canvas();
    if (state->remoteVideoCloseAll() || (tile && tile->localMuteRemoteVideoSream()))
        postVideoNotification(RoomNotificationNames::RemoteVideoNoMute);
    else
        openLocalVideoWindow();
}

void ZRChildWindow::clickBigSelectedButton(ZRBaseButton&) { openVideoForSize(kBigLayout, *m_bigSelectedButton); }

void ZRChildWindow::clickMediumSelectedButton(ZRBaseButton&)
{
    openVideoForSize(kMediumLayout, *m_mediumSelectedButton);
}

void ZRChildWindow::clickSmallSelectedButton(ZRBaseButton&)
{
    m_windowLayoutMode = kSmallLayout;
    if (m_smallSelectedButton->ignoresClick())
        return;
    // Nothing resizes here; the window shrinks only when the tile later reports the video off.
    postVideoNotification(isOwnWindow() ? RoomNotificationNames::LocalVideoMute : RoomNotificationNames::RemoteVideoMute);
}

// === From the tile

void ZRChildWindow::videoZRCanvasClick(Button&)
{
    // Without a delegate the click is dropped. The tile passed is null if the window holds none.
    auto delegate = wdelegate();
    if (!delegate)
        return;
    delegate->clickZRChildWindow(sharedAs<ZRChildWindow>(), canvas());
}
