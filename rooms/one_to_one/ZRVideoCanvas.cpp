/*
 * Builds one participant tile from stacked subviews: a grey video surface, a centred placeholder
 * picture, a video-off panel holding a centred sign, a network-quality icon and a transparent
 * click-catching button. The subviews are created first and then constrained, and the host places
 * the tile with remakeConstraintsForCanvas once it is in a container. Three flags decide which
 * layer shows: the own camera switched off, the remote participant stopped sending, and the local
 * user switched that participant's video off. The layout mode picks the icon's corner, the
 * video-off panel's colour and sign, and which delegate operation receives clicks and window
 * resize requests.
 */
#include "rooms/one_to_one/ZRVideoCanvas.h"

#include "platform/foundation/Color.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "rooms/one_to_one/ZRChildWindow.h"
#include "rooms/one_to_one/ZRVideoCanvasDelegate.h"
#include "services/roomstate/NetworkQualityImages.h"

#include <cstdio>

using namespace platform;

namespace {

// Used by the video surface and by the video-off panel inside child windows; outside them the
// panel turns black instead.
const Color kPanelGrey = Color::rgb255(68, 68, 68);

// Scales the image on both axes separately, so it fills whatever size its constraints give, even
// if that distorts it.
std::shared_ptr<ImageView> stretchedImageView(const std::string& name)
{
    auto view = create<ImageView>();
    view->setImage(Image::named(name));
    view->setImageScaling(ImageScaling::AxesIndependently);
    return view;
}

} // namespace

ZRVideoCanvas::ZRVideoCanvas(Rect frame)
    : ZRBaseView(frame)
{
}

void ZRVideoCanvas::initialize()
{
    ZRBaseView::initialize();
    // Must run before layoutSubViews, which constrains the subviews created here.
    setupSubViews();
    layoutSubViews();
}

// The first name is both the starting icon and the fallback for an undefined grade, so the list
// must not be empty.
const std::vector<std::string>& ZRVideoCanvas::images() const { return networkQualityImageNames(); }

void ZRVideoCanvas::setupSubViews()
{
    m_videoView = create<View>();
    m_videoView->layer().setBackgroundColor(kPanelGrey);
    m_videoView->setHidden(true);
    addSubview(m_videoView);

    m_placeholderView = stretchedImageView("userNotEnter");
    addSubview(m_placeholderView);

    m_disableVideoView = create<View>();
    m_disableVideoView->layer().setBackgroundColor(kPanelGrey);
    m_disableVideoView->setHidden(true);
    addSubview(m_disableVideoView);
    m_videoTipImageView = stretchedImageView("disable_video_big_icon");
    m_disableVideoView->addSubview(m_videoTipImageView);

    m_networkingStatusImage = stretchedImageView(images().front());
    addSubview(m_networkingStatusImage);

    // Transparent and imageless: it only catches clicks over the whole tile.
    m_shadowButton = create<Button>();
    m_shadowButton->setImagePosition(ImagePosition::ImageOnly);
    m_shadowButton->setButtonType(ButtonType::MomentaryChange);
    m_shadowButton->setBezelStyle(5);
    m_shadowButton->setBordered(false);
    m_shadowButton->setAction(bindAction(weakAs<ZRVideoCanvas>(), &ZRVideoCanvas::clickShadowButton));
    addSubview(m_shadowButton);
}

void ZRVideoCanvas::layoutSubViews()
{
    auto self = sharedAs<View>();
    // All three fill the tile; the button was added last, so it lies above the others and receives
    // the clicks.
    for (const auto& cover : { m_videoView, m_disableVideoView, std::static_pointer_cast<View>(m_shadowButton) })
        cover->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(self); });
    m_placeholderView->makeConstraints([&](ConstraintMaker& make) {
        make.size().equalTo(Size { kPlaceholderSide, kPlaceholderSide });
        make.center().equalTo(self);
    });
    m_videoTipImageView->makeConstraints([&](ConstraintMaker& make) {
        make.size().equalTo(Size { kVideoTipSide, kVideoTipSide });
        make.center().equalTo(m_disableVideoView);
    });
    // The top-left corner matches the starting layout mode, kLayoutBig.
    updateNetworkImageLocationLeft();
}

// === Placing

void ZRVideoCanvas::remakeConstraintsForCanvas(const std::shared_ptr<View>& container)
{
    // Flush with the container on every side: a tile that reached past its
    // container's right edge would hide part of its neighbour and push its
    // quality icon off the visible area.
    remakeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(container); });
    // Only the big mode uses the left corner; split places 2 to 5 and mode 6 put the icon
    // top-right.
    if (m_layoutMode == kLayoutBig)
        updateNetworkImageLocationLeft();
    else
        updateNetworkImageLocationRight();
}

void ZRVideoCanvas::updateNetworkImageLocationLeft()
{
    auto self = sharedAs<View>();
    // Remaking replaces the earlier corner's constraints, so switching sides leaves no conflict;
    // with side 18 and inset 10 the icon spans 10 to 28 from the top and left edges.
    m_networkingStatusImage->remakeConstraints([&](ConstraintMaker& make) {
        make.size().equalTo(Size { kNetworkIconSide, kNetworkIconSide });
        make.top().equalTo(self).offset(kNetworkIconInset);
        make.left().equalTo(self).offset(kNetworkIconInset);
    });
}

void ZRVideoCanvas::updateNetworkImageLocationRight()
{
    auto self = sharedAs<View>();
    m_networkingStatusImage->remakeConstraints([&](ConstraintMaker& make) {
        make.size().equalTo(Size { kNetworkIconSide, kNetworkIconSide });
        make.top().equalTo(self).offset(kNetworkIconInset);
        make.right().equalTo(self).offset(-kNetworkIconInset);
    });
}

// === Display state

void ZRVideoCanvas::updateVideoDisplayStatus(bool online)
{
    // Going offline changes nothing shown here; either way the surface's current frame size is
    // logged.
    if (online)
        showVideoStream();
    char line[128];
    std::snprintf(line, sizeof line, "显示的视频流大小 = %f,--- %f", m_videoView->frame().width(),
        m_videoView->frame().height());
    Log::write(line);
}

void ZRVideoCanvas::showVideoStream()
{
    m_placeholderView->setHidden(true);
    m_disableVideoView->setHidden(true);
    m_videoView->setHidden(false);
}

void ZRVideoCanvas::showVideoOffPanel(bool showSign)
{
    m_placeholderView->setHidden(true);
    m_videoView->setHidden(true);
    m_disableVideoView->setHidden(false);
    // Only the sign is toggled; the panel itself is always shown.
    m_videoTipImageView->setHidden(!showSign);
}

void ZRVideoCanvas::showSwitchedOffVideo()
{
    // In a child window the panel stays grey and signless, and the window
    // shrinks to its audio strip; big, the panel is black with the sign.
    if (isInChildWindow()) {
        m_disableVideoView->layer().setBackgroundColor(kPanelGrey);
        if (auto delegate = cDelegate())
            delegate->minWindowForVideo();
        showVideoOffPanel(false);
    } else {
        m_disableVideoView->layer().setBackgroundColor(Color::black());
        showVideoOffPanel(true);
    }
}

void ZRVideoCanvas::setMuteVideoStream(bool off)
{
    // The flag is stored before the display changes.
    m_muteVideoStream = off;
    if (off) {
        showSwitchedOffVideo();
        return;
    }
    // In a child window the host is asked to reopen the window before the video is shown again.
    if (isInChildWindow())
        if (auto delegate = cDelegate())
            delegate->openLocalVideoWindow();
    // For the own tile, switching the camera on shows the video without checking the remote flags.
    m_placeholderView->setHidden(true);
    m_videoView->setHidden(false);
    m_disableVideoView->setHidden(true);
}

void ZRVideoCanvas::setRemoteMuteVideoStream(bool stopped)
{
    m_remoteMuteVideoStream = stopped;
    if (stopped)
        showRemoteVideoShutStatus();
    else
        showRemoteVideoOpenStatus();
}

// Returns -1 when the tile's window is not a ZRChildWindow; -1 never equals kSmallLayout, so the
// sign is then shown.
std::int64_t ZRVideoCanvas::childWindowLayoutMode() const
{
    auto childWindow = std::dynamic_pointer_cast<ZRChildWindow>(window());
    return childWindow ? childWindow->windowLayoutMode() : -1;
}

void ZRVideoCanvas::showRemoteVideoShutStatus()
{
    if (isInChildWindow()) {
        m_disableVideoView->layer().setBackgroundColor(kPanelGrey);
        // The small audio strip has no room for the sign.
        showVideoOffPanel(childWindowLayoutMode() != ZRChildWindow::kSmallLayout);
    } else {
        m_disableVideoView->layer().setBackgroundColor(Color::black());
        showVideoOffPanel(true);
    }
}

void ZRVideoCanvas::showRemoteVideoOpenStatus()
{
    // The local switch wins over a remote resume: the panel stays up, with the sign only outside a
    // child window.
    if (m_localMuteRemoteVideoSream) {
        showVideoOffPanel(!isInChildWindow());
        return;
    }
    showVideoStream();
}

void ZRVideoCanvas::setLocalMuteRemoteVideoSream(bool off)
{
    m_localMuteRemoteVideoSream = off;
    if (off) {
        showSwitchedOffVideo();
        return;
    }
    if (isInChildWindow())
        if (auto delegate = cDelegate())
            delegate->openLocalVideoWindow();
    m_placeholderView->setHidden(true);
    // Switching on while the participant still sends no video shows the panel with its sign, even
    // in a child window, where showRemoteVideoShutStatus would drop the sign for the small layout.
    if (m_remoteMuteVideoStream) {
        m_videoView->setHidden(true);
        m_disableVideoView->setHidden(false);
        m_videoTipImageView->setHidden(false);
    } else {
        m_videoView->setHidden(false);
        m_disableVideoView->setHidden(true);
    }
}

void ZRVideoCanvas::setNetworkQuality(std::int64_t quality)
{
    // The grade is stored even when no icon exists for it.
    m_networkQuality = quality;
    // A grade the media kit does not define shows as unknown (grey).
    m_networkingStatusImage->setImage(Image::named(networkQualityImageName(quality).value_or(images().front())));
}

void ZRVideoCanvas::clickShadowButton(Button& button)
{
    Log::write("点击窗口");
    auto delegate = cDelegate();
    // Without a delegate the click is dropped after it has been logged.
    if (!delegate)
        return;
    // The layout mode, not the actual window, picks which of the two delegate operations hears the
    // click.
    if (isInChildWindow())
        delegate->videoZRCanvasClick(button);
    else
        delegate->videoZRBigCanvasClick(button);
}
