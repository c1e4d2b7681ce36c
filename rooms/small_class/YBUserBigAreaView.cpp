/*
 * Draws the one large participant: a surface lent by a tile at the bottom, with a centred status
 * image, a 14-point network icon in the top-right corner and the name in the bottom-left laid over
 * it. Each status setter either shows the status image and hides the surface, or hides the image
 * and shows the surface. A surface arrives through updateLayoutForChange, and displayStream
 * re-adds every overlay after it so the surface stays underneath. initialize must run before any
 * setter, because configUI creates the subviews the setters use.
 */
#include "rooms/small_class/YBUserBigAreaView.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "rooms/small_class/YBCanvas.h"
#include "services/roomstate/NetworkQualityImages.h"
#include "services/roomstate/ZRVideoOperationManager.h"
#include "shell/widgets/KWLabel.h"

using namespace platform;

YBUserBigAreaView::YBUserBigAreaView(Rect frame)
    : View(frame)
{
}

void YBUserBigAreaView::initialize()
{
    View::initialize();
    layer().setBackgroundColor(Color::black());
    configUI();
    // The constraints refer to subviews that configUI has just created and added, so this call has
    // to come second.
    layoutSubs();
}

void YBUserBigAreaView::configUI()
{
    m_imageViewEnter = create<ImageView>();
    m_imageViewEnter->setImage(Image::named("yb_shut_video_big"));
    m_imageViewEnter->setImageScaling(ImageScaling::AxesIndependently);
    m_imageViewEnter->setHidden(true);

    m_networkingStatusImage = create<ImageView>();
    m_networkingStatusImage->setImage(Image::named("icon_gray"));
    m_networkingStatusImage->setImageScaling(ImageScaling::AxesIndependently);

    m_nameLabel = create<KWLabel>();
    m_nameLabel->setBackgroundColor(Color::clear());
    m_nameLabel->setTextColor(Color::grey(221.0 / 255));
    m_nameLabel->setFont(Font::named("PingFangSC-Regular", 13));
    m_nameLabel->setTextAlignment(TextAlignment::Left);

    addSubview(m_imageViewEnter);
    addSubview(m_networkingStatusImage);
    addSubview(m_nameLabel);
}

void YBUserBigAreaView::layoutSubs()
{
    auto self = sharedAs<View>();
    // The status image keeps its own size: only its centre is tied.
    m_imageViewEnter->makeConstraints([&](ConstraintMaker& make) { make.center().equalTo(self); });
    m_networkingStatusImage->makeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(self).offset(10);
        make.right().equalTo(self).offset(-10);
        make.size().equalTo(Size { 14, 14 });
    });
    m_nameLabel->makeConstraints([&](ConstraintMaker& make) {
        make.bottom().equalTo(self).offset(-10);
        make.left().equalTo(self).offset(10);
        make.width().equalTo(100);
        make.height().equalTo(25);
    });
}

void YBUserBigAreaView::setVideoStatusType(std::int64_t type)
{
    m_videoStatusType = type;
    // Loading and off come before the remote camera flag. For example, a remote participant with
    // type VideoLoading and remoteVideoStatus true gets the loading image, not the off image.
    if (type == VideoStatusType::VideoLoading)
        return showStatusImage("yb_loading_big");
    if (type == VideoStatusType::VideoOff)
        return showStatusImage("yb_shut_video_big");
    // The own camera is always shown; another participant's only while
    // the camera is on at the source.
    if (!isLocalUserID(m_userId) && m_remoteVideoStatus)
        return showStatusImage("yb_shut_video_big");
    showVideo();
}

void YBUserBigAreaView::setRemoteVideoStatus(bool muted)
{
    m_remoteVideoStatus = muted;
    if (muted) {
        // The image is whichever the last status change chose.
        m_imageViewEnter->setHidden(false);
        setCanvasHidden(true);
        return;
    }
    // Unmuting one participant still gives the off image while the room has closed all remote
    // video.
    if (ZRVideoOperationManager::shareManager()->remoteVideoCloseAll())
        return showStatusImage("yb_shut_video_big");
    showVideo();
}

void YBUserBigAreaView::setNetworkQuality(std::int64_t quality)
{
    m_networkQuality = quality;
    // When no image name comes back, the icon keeps whatever image it showed before.
    if (auto name = networkQualityImageName(quality))
        m_networkingStatusImage->setImage(Image::named(*name));
}

void YBUserBigAreaView::updateLayoutForChange(const std::shared_ptr<YBCanvas>& canvas, bool hidden)
{
    if (canvas)
        canvas->setHidden(hidden);
    // A null canvas clears the stored surface. After that, status changes only toggle the status
    // image, because setCanvasHidden skips a missing surface.
    m_tempCanvas = canvas;
    displayStream();
}

void YBUserBigAreaView::displayStream()
{
    // The surface is added first and each overlay after it. Re-adding brings a subview to the
    // front, so the overlays end up above the surface.
    if (m_tempCanvas)
        addSubview(m_tempCanvas);
    addSubview(m_imageViewEnter);
    m_imageViewEnter->setHidden(true);
    addSubview(m_networkingStatusImage);
    addSubview(m_nameLabel);
    if (m_tempCanvas) {
        auto self = sharedAs<View>();
        // Remaking the constraints replaces those the surface carried in its tile, so it fills
        // this view edge to edge.
        m_tempCanvas->remakeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(self); });
    }
}

void YBUserBigAreaView::showStatusImage(const char* imageName)
{
    m_imageViewEnter->setImage(Image::named(imageName));
    m_imageViewEnter->setHidden(false);
    setCanvasHidden(true);
}

void YBUserBigAreaView::showVideo()
{
    m_imageViewEnter->setHidden(true);
    setCanvasHidden(false);
}

// Without a surface, only the status image changes on a status update.
void YBUserBigAreaView::setCanvasHidden(bool hidden)
{
    if (m_tempCanvas)
        m_tempCanvas->setHidden(hidden);
}
