/*
 * Builds and drives one participant tile. configUI creates the status image, the video surface,
 * the translucent bar and the name, microphone button and network icon that sit on it. It stacks
 * the surface above the status image and pins the surface to the tile's edges. setVideoStatusType
 * chooses between a status image and the video by weighing, in order, the screen share, the host
 * flag, the loading and off states and the remote camera flag. m_userCanvas and m_tempCanvas are
 * always assigned together. Clicks leave the tile only as notifications posted to the room.
 */
#include "rooms/small_class/YBUserVideoStream.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "rooms/common/TileInfoBarLayout.h"
#include "rooms/small_class/YBCanvas.h"
#include "services/account/QVAccount.h"
#include "services/realtime/RoomNotificationNames.h"
#include "services/roomstate/NetworkQualityImages.h"
#include "services/roomstate/ZRVideoOperationManager.h"
#include "shell/widgets/KWLabel.h"
#include "shell/widgets/ZRBaseButton.h"

using namespace platform;

namespace {
constexpr const char* kHostImage = "host_people_icon";
constexpr const char* kVideoOffImage = "yb_shut_video_small";
constexpr const char* kLoadingImage = "yb_loading_small";
constexpr std::int64_t kTeacher = 1;
constexpr std::int64_t kSharing = 2;

// The room state is read on every call, so each status change follows the share state at that
// moment.
bool screenShareRuns() { return ZRVideoOperationManager::shareManager()->classStatusType() == kSharing; }
}

YBUserVideoStream::YBUserVideoStream(Rect frame)
    : View(frame)
{
}

void YBUserVideoStream::initialize()
{
    View::initialize();
    layer().setBackgroundColor(Color::black());
    configUI();
}

void YBUserVideoStream::configUI()
{
    m_imageViewEnter = create<ImageView>();
    m_imageViewEnter->setImage(Image::named(kVideoOffImage));
    m_imageViewEnter->setImageScaling(ImageScaling::AxesIndependently);

    m_userCanvas = create<YBCanvas>();
    // Both surface pointers start at the same canvas; updateLayoutForChange later replaces both
    // together.
    m_tempCanvas = m_userCanvas;

    m_bottomView = create<View>();
    m_bottomView->layer().setBackgroundColor(Color::black());
    // An alpha of 0.4 lets the video show through the bar behind the name and the icons.
    m_bottomView->setAlphaValue(0.4);

    m_nameLabel = create<KWLabel>();
    m_nameLabel->setBackgroundColor(Color::clear());
    m_nameLabel->setTextColor(Color::grey(221.0 / 255));
    m_nameLabel->setFont(Font::named("PingFangSC-Regular", 13));
    m_nameLabel->setTextAlignment(TextAlignment::Left);

    m_voiceButton = create<ZRBaseButton>();
    m_voiceButton->setImagePosition(ImagePosition::ImageOnly);
    m_voiceButton->setButtonType(ButtonType::MomentaryChange);
    m_voiceButton->setBezelStyle(5);
    m_voiceButton->setBordered(false);
    m_voiceButton->setFont(Font::named("PingFangSC-Medium", 11));
    m_voiceButton->setImage(Image::named("no_mute_status"));
    m_voiceButton->setAction(bindAction(weakAs<YBUserVideoStream>(), &YBUserVideoStream::clickVoiceButton));

    m_statusImageView = create<ImageView>();
    m_statusImageView->setImage(Image::named("icon_gray"));
    m_statusImageView->setImageScaling(ImageScaling::AxesIndependently);

    addSubviewsInStackingOrder();
    // The surface is pinned only after addSubviewsInStackingOrder has put it into the tile.
    pinCanvasToEdges();
    // A new tile shows its black surface, the status image lying under it.
    arrange(false);
}

void YBUserVideoStream::addSubviewsInStackingOrder()
{
    // Adding a subview that is already here brings it to the front, so this
    // also restores the order after the status operations changed it.
    for (const auto& view : std::initializer_list<std::shared_ptr<View>> {
             m_imageViewEnter, m_userCanvas, m_bottomView, m_nameLabel, m_voiceButton, m_statusImageView })
        addSubview(view);
}

void YBUserVideoStream::pinCanvasToEdges()
{
    auto self = sharedAs<View>();
    m_userCanvas->remakeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(self); });
}

void YBUserVideoStream::updateListStatusLayout(bool listStatus)
{
    m_userCanvas->setHidden(listStatus);
    m_imageViewEnter->setHidden(listStatus);
    arrange(listStatus);
    // Re-applying the stored status shows the status image or the surfaces again, as that status
    // dictates, which undoes the hiding above.
    setVideoStatusType(m_videoStatusType);
}

void YBUserVideoStream::arrange(bool listStatus)
{
    auto self = sharedAs<View>();
    m_imageViewEnter->remakeConstraints([&](ConstraintMaker& make) {
        make.center().equalTo(self);
        // A row has no room for the status image; a tile shows it at its own size.
        if (listStatus)
            make.size().equalTo(Size { 0, 0 });
    });
    // Both modes pass the same four bar views; only the arrangement value differs.
    layoutTileInfoBar(self, { m_bottomView, m_statusImageView, m_voiceButton, m_nameLabel },
        listStatus ? TileInfoBarArrangement::ListRow : TileInfoBarArrangement::VideoTile);
}

void YBUserVideoStream::updateLayoutForChange(const std::shared_ptr<YBCanvas>& canvas, bool hidden)
{
    // A null canvas leaves both surface pointers and the layout untouched.
    if (!canvas)
        return;
    m_tempCanvas = canvas;
    m_userCanvas = canvas;
    // The hidden flag is set before re-stacking. displayStream does not change it, apart from
    // hiding the status image.
    canvas->setHidden(hidden);
    displayStream();
}

void YBUserVideoStream::displayStream()
{
    m_imageViewEnter->setHidden(true);
    addSubviewsInStackingOrder();
    pinCanvasToEdges();
}

void YBUserVideoStream::displayPlaceholderVideoStream(bool showVideo)
{
    m_imageViewEnter->setHidden(showVideo);
    // Only the status image and m_userCanvas are touched here; none of the stored status flags
    // change.
    m_userCanvas->setHidden(!showVideo);
}

void YBUserVideoStream::setVideoStatusType(std::int64_t type)
{
    m_videoStatusType = type;
    // The share check comes first. For example, during a share a remote tile with type Video and
    // remoteVideoStatus false shows video even when m_hostStatus is true. Outside a share, the
    // same tile shows the host image.
    if (screenShareRuns()) {
        // The host flag does not count during a share, and nothing loads:
        // the own tile stands for the sharer.
        if (isLocalUserID(m_userID))
            return showStatusImage(kHostImage);
        if (type == VideoStatusType::VideoOff || m_remoteVideoStatus)
            return showStatusImage(kVideoOffImage);
        return showVideo();
    }
    if (m_hostStatus)
        return showStatusImage(kHostImage);
    if (type == VideoStatusType::VideoLoading)
        return showStatusImage(kLoadingImage);
    if (type == VideoStatusType::VideoOff)
        return showStatusImage(kVideoOffImage);
    // The local user's own camera ignores the remote camera flag.
    if (!isLocalUserID(m_userID) && m_remoteVideoStatus)
        return showStatusImage(kVideoOffImage);
    showVideo();
}

void YBUserVideoStream::setRemoteVideoStatus(bool muted)
{
    m_remoteVideoStatus = muted;
    // Unlike setVideoStatusType, this ignores the loading and off states and the share. When the
    // room has closed all remote video, an unmuted participant also gets the off image, or the
    // host image while host.
    if (muted || ZRVideoOperationManager::shareManager()->remoteVideoCloseAll()) {
        m_imageViewEnter->setHidden(false);
        m_tempCanvas->setHidden(true);
        m_imageViewEnter->setImage(Image::named(m_hostStatus ? kHostImage : kVideoOffImage));
    } else {
        m_imageViewEnter->setHidden(true);
        m_tempCanvas->setHidden(false);
    }
    // The image must lie above the surface, under the bar.
    for (const auto& view : std::initializer_list<std::shared_ptr<View>> {
             m_imageViewEnter, m_bottomView, m_nameLabel, m_voiceButton, m_statusImageView })
        addSubview(view);
}

void YBUserVideoStream::setHostStatus(bool host)
{
    m_hostStatus = host;
    if (host)
        return showStatusImage(kHostImage);
    // The video comes back without looking at who it is or at the source.
    if (m_videoStatusType == VideoStatusType::VideoLoading)
        return showStatusImage(kLoadingImage);
    if (m_videoStatusType == VideoStatusType::VideoOff)
        return showStatusImage(kVideoOffImage);
    showVideo();
}

void YBUserVideoStream::setIsDistributors(bool distributing)
{
    m_isDistributors = distributing;
    // The placeholder, always the host image here, is visible only while distributing.
    m_imageViewEnter->setHidden(!distributing);
    m_imageViewEnter->setImage(Image::named(kHostImage));
    if (!distributing) {
        // Ending the share lays the tile's own surface in again visible. It goes through
        // displayStream, which also hides the placeholder and restores the full stacking order.
        updateLayoutForChange(m_userCanvas, false);
        return;
    }
    // The surface comes home from the big view, behind the placeholder.
    m_userCanvas->removeFromSuperview();
    // m_tempCanvas is the same surface as m_userCanvas, so this adds it straight back. The
    // placeholder is added after it so that it lies on top.
    addSubview(m_tempCanvas);
    addSubview(m_imageViewEnter);
}

void YBUserVideoStream::setDisplayStatus(bool displayed)
{
    // Setting the current value again returns early, so no duplicate notification goes out.
    // Because the flag starts false, a first call with false posts nothing.
    if (displayed == m_displayStatus)
        return;
    m_displayStatus = displayed;
    setHidden(!displayed);
    // status is "0" when the tile is shown and "1" when it is hidden. A tile with no user ID posts
    // an empty userID.
    NotificationCenter::defaultCenter().post(RoomNotificationNames::UserStreamShutupTurnPage, nullptr,
        { { "userID", m_userID.value_or("") }, { "status", displayed ? "0" : "1" } });
}

void YBUserVideoStream::setIsMuteAudio(bool muted)
{
    m_isMuteAudio = muted;
    m_voiceButton->setImage(Image::named(muted ? "mute_status" : "no_mute_status"));
}

void YBUserVideoStream::setNetworkQuality(std::int64_t quality)
{
    m_networkQuality = quality;
    if (auto name = networkQualityImageName(quality))
        m_statusImageView->setImage(Image::named(*name));
}

void YBUserVideoStream::clickVoiceButton(ZRBaseButton&)
{
    auto identity = QVAccount::getUserIdentity();
    // Only an account whose identity starts with the number 1 may act, and never on its own tile.
    // A missing identity also ends here.
    if (!identity || leadingInt64(*identity) != kTeacher || isLocalUserID(m_userID))
        return;
    // status carries the current mute state: "1" when the participant is muted now.
    NotificationCenter::defaultCenter().post(RoomNotificationNames::UserStreamClickMute, nullptr,
        { { "userID", m_userID.value_or("") }, { "status", m_isMuteAudio ? "1" : "0" } });
}

void YBUserVideoStream::mouseDown(const Event& event)
{
    // Only a second click at full pressure counts. For example, a triple click has clickCount 3
    // and is ignored.
    if (event.pressure() != 1.0 || event.clickCount() != 2)
        return;
    Log::write("double click on the tile of user " + m_userID.value_or(""));
    NotificationCenter::defaultCenter().post(
        RoomNotificationNames::UserStreamDoubleClick, nullptr, { { "userID", m_userID.value_or("") } });
}

void YBUserVideoStream::showStatusImage(const char* imageName)
{
    m_imageViewEnter->setImage(Image::named(imageName));
    m_imageViewEnter->setHidden(false);
    hideCanvases(true);
}

void YBUserVideoStream::showVideo()
{
    m_imageViewEnter->setHidden(true);
    hideCanvases(false);
}

void YBUserVideoStream::hideCanvases(bool hidden)
{
    m_tempCanvas->setHidden(hidden);
    m_userCanvas->setHidden(hidden);
}
