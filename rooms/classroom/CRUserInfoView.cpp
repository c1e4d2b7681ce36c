/*
 * Builds the info bar over a classroom tile and keeps its parts in step with room state. Each part
 * is made by its getter on first use. configUI adds all five parts as subviews, then applies the
 * tile geometry and an empty zero-size badge, so later remakeConstraints calls always find every
 * part in the hierarchy. The two layout functions move the same four parts between the tile's
 * bottom strip and a vertically centred row. The badge and the microphone button read the account,
 * key manager and operation manager singletons, and a teacher's press is posted as a room
 * notification.
 */
#include "rooms/classroom/CRUserInfoView.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "rooms/common/LocalShare.h"
#include "services/account/QVAccount.h"
#include "services/account/QVSecretKeyManager.h"
#include "services/realtime/RoomNotificationNames.h"
#include "services/roomstate/CROperationManager.h"
#include "services/roomstate/NetworkQualityImages.h"
#include "services/util/ZRTools.h"
#include "shell/widgets/KWLabel.h"
#include "shell/widgets/ZRBaseButton.h"

using namespace platform;

namespace {

// Strip height used by layoutTileGeometry; kListRowHeight is the one used by layoutListGeometry.
constexpr double kTileStripHeight = 24;
constexpr double kListRowHeight = 40;

// An empty name gives an image view with no image rather than a lookup of an empty name; the
// picture is stretched on both axes to whatever size the constraints give.
std::shared_ptr<ImageView> stretchedImageView(const std::string& image)
{
    auto view = create<ImageView>();
    view->setImage(image.empty() ? nullptr : Image::named(image));
    view->setImageScaling(ImageScaling::AxesIndependently);
    return view;
}

bool sameUser(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    // A missing id is nobody, not user 0.
    if (isMissingOptionalText(a) || isMissingOptionalText(b))
        return false;
    // One canonical text per user: "02001" is not 2001.
    return *a == *b;
}

} // namespace

CRUserInfoView::CRUserInfoView(Rect frame)
    : View(frame)
{
}

void CRUserInfoView::initialize()
{
    View::initialize();
    layer().setBackgroundColor(Color::clear());
    configUI();
}

std::shared_ptr<View> CRUserInfoView::bottomView()
{
    if (!m_bottomView) {
        m_bottomView = create<View>();
        m_bottomView->layer().setBackgroundColor(Color::black());
        // The alpha applies to the whole view, so anything added inside the strip would be
        // translucent too.
        m_bottomView->setAlphaValue(0.4);
    }
    return m_bottomView;
}

std::shared_ptr<KWLabel> CRUserInfoView::nameLabel()
{
    if (!m_nameLabel) {
        m_nameLabel = create<KWLabel>();
        m_nameLabel->setBackgroundColor(Color::clear());
        m_nameLabel->setTextColor(Color::grey(221.0 / 255));
        m_nameLabel->setFont(Font::named("PingFangSC-Regular", 13));
        m_nameLabel->setTextAlignment(TextAlignment::Left);
    }
    return m_nameLabel;
}

std::shared_ptr<ZRBaseButton> CRUserInfoView::voiceButton()
{
    if (!m_voiceButton) {
        m_voiceButton = create<ZRBaseButton>();
        m_voiceButton->setTitle("");
        m_voiceButton->setImagePosition(ImagePosition::ImageOnly);
        m_voiceButton->setButtonType(ButtonType::MomentaryChange);
        m_voiceButton->setBezelStyle(5);
        m_voiceButton->setBordered(false);
        m_voiceButton->setFont(Font::named("PingFangSC-Medium", 11));
        m_voiceButton->setImage(Image::named("no_mute_status"));
        // The action holds the bar only weakly, so the button does not keep its own bar alive.
        m_voiceButton->setAction(bindAction(weakAs<CRUserInfoView>(), &CRUserInfoView::clickVoiceButton));
        m_voiceButton->setIdentifier("voiceButton");
    }
    return m_voiceButton;
}

std::shared_ptr<ImageView> CRUserInfoView::statusImageView()
{
    if (!m_statusImageView)
        m_statusImageView = stretchedImageView("icon_gray");
    return m_statusImageView;
}

std::shared_ptr<ImageView> CRUserInfoView::tipsImageView()
{
    if (!m_tipsImageView) {
        m_tipsImageView = stretchedImageView("");
        m_tipsImageView->setHidden(true);
    }
    return m_tipsImageView;
}

void CRUserInfoView::configUI()
{
    // The order sets the stacking: the badge, added last, lies above the strip, name and button.
    // The parts must be subviews before layoutTileGeometry constrains them to this view.
    for (const auto& part : std::initializer_list<std::shared_ptr<View>> {
             bottomView(), nameLabel(), voiceButton(), statusImageView(), tipsImageView() })
        addSubview(part);
    layoutTileGeometry();
    // Gives the still hidden badge a zero-size frame at the top-left corner, so it has constraints
    // before updateTipsImage ever places it.
    placeBadge("", 0, 0);
}

// Strip along the bottom, quality dot 10 points below the top right, button at the bottom left,
// and the name filling the space from the button's right edge to 5 points short of the bar's edge.
void CRUserInfoView::layoutTileGeometry()
{
    auto self = sharedAs<View>();
    m_bottomView->remakeConstraints([&](ConstraintMaker& make) {
        make.left().right().bottom().equalTo(self);
        make.height().equalTo(kTileStripHeight);
    });
    m_statusImageView->remakeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(self).offset(10);
        make.right().equalTo(self).offset(-5);
        make.size().equalTo(Size { 14, 14 });
    });
    m_voiceButton->remakeConstraints([&](ConstraintMaker& make) {
        make.left().equalTo(self).offset(5);
        make.bottom().equalTo(self).offset(-2);
        make.size().equalTo(Size { 20, 20 });
    });
    m_nameLabel->remakeConstraints([&](ConstraintMaker& make) {
        make.height().equalTo(24);
        make.bottom().equalTo(self).offset(-2);
        make.left().equalTo(m_voiceButton->rightAnchor()).offset(5);
        make.right().equalTo(self).offset(-5);
    });
}

// The same four parts as the tile geometry, centred vertically on the row with the taller strip;
// the badge is left where it was.
void CRUserInfoView::layoutListGeometry()
{
    auto self = sharedAs<View>();
    m_bottomView->remakeConstraints([&](ConstraintMaker& make) {
        make.left().right().bottom().equalTo(self);
        make.height().equalTo(kListRowHeight);
    });
    m_statusImageView->remakeConstraints([&](ConstraintMaker& make) {
        make.centerY().equalTo(self);
        make.right().equalTo(self).offset(-5);
        make.size().equalTo(Size { 14, 14 });
    });
    m_voiceButton->remakeConstraints([&](ConstraintMaker& make) {
        make.left().equalTo(self).offset(5);
        make.centerY().equalTo(self);
        make.size().equalTo(Size { 20, 20 });
    });
    m_nameLabel->remakeConstraints([&](ConstraintMaker& make) {
        make.height().equalTo(24);
        make.centerY().equalTo(self);
        make.left().equalTo(m_voiceButton->rightAnchor()).offset(5);
        make.right().equalTo(self).offset(-5);
    });
}

void CRUserInfoView::updateNameLabel(const std::optional<std::string>& name) { nameLabel()->setText(name); }

void CRUserInfoView::setIsLecturer(bool lecturer)
{
    m_isLecturer = lecturer;
    auto self = sharedAs<View>();
    // When keepsButton is false, the button shrinks to zero width at the very left edge. The name
    // label is tied to the button's right anchor plus 5, so it moves from 30 to 5 points from the
    // edge.
    const bool keepsButton = !lecturer || localUserShares(*CROperationManager::shareManager());
    voiceButton()->remakeConstraints([&](ConstraintMaker& make) {
        make.left().equalTo(self).offset(keepsButton ? 5 : 0);
        make.bottom().equalTo(self).offset(-2);
        make.width().equalTo(keepsButton ? 20 : 0);
        make.height().equalTo(20);
    });
    // The badge size depends on m_isLecturer, so the badge is chosen again after the flag changes.
    updateTipsImage();
}

// Pins the badge to the top-left corner at the given size; an empty image name clears the picture.
void CRUserInfoView::placeBadge(const std::string& image, double width, double height)
{
    auto self = sharedAs<View>();
    tipsImageView()->setImage(image.empty() ? nullptr : Image::named(image));
    m_tipsImageView->remakeConstraints([&](ConstraintMaker& make) {
        make.left().top().equalTo(self);
        make.width().equalTo(width);
        make.height().equalTo(height);
    });
}

void CRUserInfoView::updateTipsImage()
{
    // Only the teacher's bar shows a badge. Every other bar hides it and keeps whatever image it
    // last had.
    if (!sameUser(m_currentUserID, QVSecretKeyManager::shareManager()->teacher_id())) {
        tipsImageView()->setHidden(true);
        return;
    }
    tipsImageView()->setHidden(false);
    auto state = CROperationManager::shareManager();
    // Only class status 1 picks a badge; any other status leaves the badge visible but empty.
    if (state->classStatusType() != 1) {
        // The badge keeps its place but shows nothing during a share.
        m_tipsImageView->setImage(nullptr);
        return;
    }
    // Every system language other than "cn" falls back to the English pictures.
    const std::string language = ZRTools::getCurrentSystemLanguage() == "cn" ? "cn" : "en";
    // ybType 2 uses one 48x22 badge on every tile; otherwise the lecturer's big view gets 64x28
    // and a strip tile 42x18. For example, a "cn" system with ybType 1 and the teacher as lecturer
    // loads "teacher_big_cn_icon".
    if (state->ybType() == 2)
        placeBadge("teache_" + language + "_icon", 48, 22);
    else if (m_isLecturer)
        placeBadge("teacher_big_" + language + "_icon", 64, 28);
    else
        placeBadge("teacher_small_" + language + "_icon", 42, 18);
}

// A list row only moves the parts. Going back to a tile also reapplies the lecturer flag, because
// layoutTileGeometry restores the button's full 20-point width, which setIsLecturer may have
// collapsed.
void CRUserInfoView::updateShareList(bool listRow)
{
    if (listRow) {
        layoutListGeometry();
        return;
    }
    layoutTileGeometry();
    setIsLecturer(m_isLecturer);
}

void CRUserInfoView::setNetworkQuality(std::int64_t quality)
{
    auto image = networkQualityImageName(quality);
    // An unknown quality leaves both the stored value and the picture unchanged.
    if (!image)
        return;
    m_networkQuality = quality;
    statusImageView()->setImage(Image::named(*image));
}

void CRUserInfoView::showMuteAudio(bool mute)
{
    voiceButton()->setImage(Image::named(mute ? "mute_status" : "no_mute_status"));
    // The toggled state records the mute, so clickVoiceButton can report it.
    m_voiceButton->setCustomStatus(mute);
}

void CRUserInfoView::clickVoiceButton(ZRBaseButton& button)
{
    auto identity = QVAccount::getUserIdentity();
    // An absent identity, or one whose leadingInt64 is not 1, does nothing.
    if (!identity || leadingInt64(*identity) != 1)
        return;
    // Nothing is posted from a bar with no user or from the local user's own bar.
    if (isMissingOptionalText(m_currentUserID) || m_currentUserID == QVAccount::getUserID())
        return;
    // The status sent is the button's toggled state: "1" while it shows the user muted, "0"
    // otherwise.
    NotificationCenter::defaultCenter().post(RoomNotificationNames::UserStreamClickMute, this,
        { { "userID", m_currentUserID.value_or("") }, { "status", button.customStatus() ? "1" : "0" } });
}
