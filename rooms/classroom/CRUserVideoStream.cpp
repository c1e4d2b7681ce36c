/*
 * Builds one participant's tile from three stacked subviews (the black stream view, a centred
 * status picture and the full-size info bar) and drives the media service from its flags. Each
 * setter stores its flag and redraws. setIsMuteVideo and setIsRemoteMuteVideo go through
 * showVideoState. setIsLecturer and setIsSharer also tell AgoraManager which canvas mode and which
 * stream type to use for the user's numeric id, and setIsVisible starts or stops receiving that
 * user's video.
 */
#include "rooms/classroom/CRUserVideoStream.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "rooms/classroom/CRUserInfoView.h"
#include "services/account/QVAccount.h"
#include "services/realtime/AgoraManager.h"
#include "services/realtime/RoomNotificationNames.h"
#include "services/roomstate/CROperationManager.h"

using namespace platform;

CRUserVideoStream::CRUserVideoStream(Rect frame)
    : View(frame)
{
}

void CRUserVideoStream::initialize()
{
    View::initialize();
    layer().setBackgroundColor(Color::black());
    configUI();
}

std::shared_ptr<View> CRUserVideoStream::streamView()
{
    if (!m_streamView) {
        m_streamView = create<View>();
        m_streamView->layer().setBackgroundColor(Color::black());
    }
    return m_streamView;
}

std::shared_ptr<CRUserInfoView> CRUserVideoStream::infoView()
{
    if (!m_infoView)
        m_infoView = create<CRUserInfoView>();
    return m_infoView;
}

std::shared_ptr<ImageView> CRUserVideoStream::videoStatusImageView()
{
    if (!m_videoStatusImageView) {
        m_videoStatusImageView = create<ImageView>();
        m_videoStatusImageView->setImage(Image::named("yb_shut_video_small"));
        m_videoStatusImageView->setImageScaling(ImageScaling::AxesIndependently);
    }
    return m_videoStatusImageView;
}

void CRUserVideoStream::configUI()
{
    auto self = sharedAs<View>();
    addSubview(streamView());
    addSubview(videoStatusImageView());
    // Added last, so the bar and its badge lie over both the video and the status picture.
    addSubview(infoView());
    m_streamView->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(self); });
    m_videoStatusImageView->makeConstraints([&](ConstraintMaker& make) { make.center().equalTo(self); });
    m_infoView->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(self); });
    m_videoStatusImageView->setHidden(true);
}

// A missing id, or one whose leadingInt64 is 0 or negative, gives media uid 0.
std::uint64_t CRUserVideoStream::mediaUid() const
{
    auto uid = m_userID ? leadingInt64(*m_userID) : 0;
    return uid > 0 ? static_cast<std::uint64_t>(uid) : 0;
}

// Either the shut-video picture or the stream is shown, never both, and the picture's size suffix
// follows the lecturer flag. With video on, the loading picture is loaded but kept hidden.
void CRUserVideoStream::showVideoState()
{
    const char* size = m_isLecturer ? "big" : "small";
    if (videoIsOff()) {
        videoStatusImageView()->setImage(Image::named(std::string("yb_shut_video_") + size));
        m_videoStatusImageView->setHidden(false);
        streamView()->setHidden(true);
    } else {
        videoStatusImageView()->setImage(Image::named(std::string("yb_loading_") + size));
        m_videoStatusImageView->setHidden(true);
        streamView()->setHidden(false);
    }
}

void CRUserVideoStream::setIsMuteVideo(bool mute)
{
    m_isMuteVideo = mute;
    showVideoState();
}

void CRUserVideoStream::setIsRemoteMuteVideo(bool mute)
{
    m_isRemoteMuteVideo = mute;
    showVideoState();
}

void CRUserVideoStream::setIsLecturer(bool lecturer)
{
    m_isLecturer = lecturer;
    infoView()->setIsLecturer(lecturer);
    // The lecturer's big view drops the translucent name strip.
    m_infoView->bottomView()->setHidden(lecturer);

    auto agora = AgoraManager::shareInstance();
    const auto id = m_userID.value_or("");
    if (lecturer) {
        agora->updateVideoCanvas(id, false, m_isOwner);
        agora->setVideoStreamType(false, mediaUid());
    } else {
        agora->updateVideoCanvas(id, true, m_isOwner);
        auto state = CROperationManager::shareManager();
        auto sharer = QVAccount::getShareUserID();
        // The grid (ybType 2), the own tile and the current sharer's tile get the high stream; any
        // other strip tile gets the low one. An absent sharer id matches nobody.
        bool high = state->ybType() == 2 || m_isOwner || (!isMissingOptionalText(sharer) && sharer == m_userID);
        agora->setVideoStreamType(!high, mediaUid());
    }

    // With video off, the stream stays hidden and the shut-video picture is shown instead of the
    // loading one.
    if (videoIsOff()) {
        showVideoState();
        return;
    }
    videoStatusImageView()->setImage(Image::named(lecturer ? "yb_loading_big" : "yb_loading_small"));
    // The own tile's loading picture stays until its first frame arrives.
    if (!m_isOwner)
        m_videoStatusImageView->setHidden(true);
    streamView()->setHidden(false);
}

void CRUserVideoStream::setIsSharer(bool sharer)
{
    m_isSharer = sharer;
    // Ending a share reapplies the lecturer state, which restores the canvas mode and stream type
    // that setIsLecturer chooses.
    if (!sharer) {
        setIsLecturer(m_isLecturer);
        return;
    }
    auto agora = AgoraManager::shareInstance();
    agora->updateVideoCanvas(m_userID.value_or(""), false, m_isOwner);
    agora->setVideoStreamType(false, mediaUid());
    videoStatusImageView()->setHidden(true);
    streamView()->setHidden(false);
}

void CRUserVideoStream::setIsMuteAudio(bool mute)
{
    m_isMuteAudio = mute;
    infoView()->showMuteAudio(mute);
}

void CRUserVideoStream::setIsVisible(bool visible)
{
    m_isVisible = visible;
    auto agora = AgoraManager::shareInstance();
    // Showing always resumes reception. Hiding stops it only for another user's tile.
    if (visible)
        agora->muteRemoteVideoStreamForUser(mediaUid(), false);
    else if (m_userID != QVAccount::getUserID())
        agora->muteRemoteVideoStreamForUser(mediaUid(), true);
    setHidden(!visible);
}

void CRUserVideoStream::updateStatusImageForLoading()
{
    videoStatusImageView()->setImage(Image::named(m_isLecturer ? "yb_loading_big" : "yb_loading_small"));
}

void CRUserVideoStream::updateShareList(bool listRow) { infoView()->updateShareList(listRow); }

void CRUserVideoStream::resetStatusForUser()
{
    m_isLecturer = false;
    m_isOwner = false;
    m_isMuteAudio = false;
    m_isMuteVideo = false;
    m_isRemoteMuteVideo = false;
    m_isVisible = true;
}

void CRUserVideoStream::mouseDown(const Event& event)
{
    // The press stays here whether or not it means anything.
    if (m_isMuteVideo || m_isRemoteMuteVideo || m_isLecturer)
        return;
    // Exactly a double click at full pressure; the third press of a triple click has click count 3
    // and is ignored.
    if (event.pressure() != 1.0 || event.clickCount() != 2)
        return;
    Log::write("tile double click: " + m_userID.value_or(""));
    NotificationCenter::defaultCenter().post(
        RoomNotificationNames::UserStreamDoubleClick, this, { { "userID", m_userID.value_or("") } });
}
