/*
 * Builds a black placeholder view with the host image centred and an info view covering its whole
 * area. Both subviews are made lazily by their accessors. configUI, which initialize calls,
 * creates them through the accessors before it uses the members directly. setIsMuteAudio also goes
 * through infoView, so it works even before configUI has run.
 */
#include "rooms/classroom/CRPlaceholderView.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "rooms/classroom/CRUserInfoView.h"

using namespace platform;

CRPlaceholderView::CRPlaceholderView(Rect frame)
    : View(frame)
{
}

void CRPlaceholderView::initialize()
{
    View::initialize();
    layer().setBackgroundColor(Color::black());
    configUI();
}

std::shared_ptr<CRUserInfoView> CRPlaceholderView::infoView()
{
    if (!m_infoView) {
        m_infoView = create<CRUserInfoView>();
        // A clear background lets the black placeholder show through the info view that covers it.
        m_infoView->layer().setBackgroundColor(Color::clear());
    }
    return m_infoView;
}

std::shared_ptr<ImageView> CRPlaceholderView::lecturerImageView()
{
    if (!m_lecturerImageView) {
        m_lecturerImageView = create<ImageView>();
        m_lecturerImageView->setImage(Image::named("host_people_icon"));
        m_lecturerImageView->setImageScaling(ImageScaling::AxesIndependently);
    }
    return m_lecturerImageView;
}

void CRPlaceholderView::configUI()
{
    auto self = sharedAs<View>();
    addSubview(lecturerImageView());
    addSubview(infoView());
    // The members can be used directly only because the two accessor calls above created them.
    m_lecturerImageView->makeConstraints([&](ConstraintMaker& make) { make.center().equalTo(self); });
    m_infoView->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(self); });
}

void CRPlaceholderView::setIsMuteAudio(bool mute)
{
    m_isMuteAudio = mute;
    infoView()->showMuteAudio(mute);
}
