/*
 * Lays out the classroom's main area and places the participants' tiles in it. initUserViewStream
 * registers tiles by user id in the operation manager's userStreamDic, and tileFor looks them up.
 * ybType 2 selects a grid of all online users below a top margin. Any other type selects the
 * lecturer layout: a paged strip of tiles along the top, the lecturer filling the area below, and
 * a placeholder holding the lecturer's slot in the strip. The page numbers live in the operation
 * manager; the arrow buttons change them and rebuild the strip. A remote share replaces either
 * layout with the sharer's tile over the whole root.
 */
#include "rooms/classroom/CRView.h"

#include "platform/foundation/Color.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"
#include "rooms/classroom/CRPlaceholderView.h"
#include "rooms/classroom/CRUserInfoView.h"
#include "rooms/classroom/CRUserVideoStream.h"
#include "rooms/classroom/CRViewDelegate.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/classroom/YBCustomButton.h"
#include "rooms/common/ControlBarAutoHide.h"
#include "rooms/common/FourThreeGrid.h"
#include "rooms/common/StripPager.h"
#include "services/account/QVAccount.h"
#include "services/realtime/AgoraManager.h"
#include "services/roomstate/CROperationManager.h"
#include "services/util/MediaUserID.h"
#include "shell/widgets/KWLabel.h"

#include <algorithm>
#include <cmath>

using namespace platform;

namespace {

bool contains(const std::vector<std::string>& ids, const std::optional<std::string>& id)
{
    // A missing id is never contained.
    return id && std::find(ids.begin(), ids.end(), *id) != ids.end();
}

std::shared_ptr<View> plainLayerView(const Color& background)
{
    auto view = create<View>();
    view->setWantsLayer(true);
    view->layer().setBackgroundColor(background);
    return view;
}

} // namespace

CRView::CRView(Rect frame, std::weak_ptr<CRViewDelegate> delegate, std::weak_ptr<YBControlBarDelegate> delegateVC)
    : ZRBaseView(frame)
    , m_delegate(std::move(delegate))
    , m_delegateVC(std::move(delegateVC))
{
}

CRView::~CRView() = default;

void CRView::initialize()
{
    ZRBaseView::initialize();
    m_oManager = CROperationManager::shareManager();
    setWantsLayer(true);
    layer().setBackgroundColor(Color::black());
    configUI();
}

// Null for a missing id, an unregistered id, or an entry that is not a CRUserVideoStream.
std::shared_ptr<CRUserVideoStream> CRView::tileFor(const std::optional<std::string>& userID) const
{
    if (!userID)
        return nullptr;
    auto& tiles = m_oManager->userStreamDic();
    auto found = tiles.find(*userID);
    return found == tiles.end() ? nullptr : std::dynamic_pointer_cast<CRUserVideoStream>(found->second);
}

// === Building

void CRView::configUI()
{
    // m_hiddenCursorView is the invisible strip frame: slots are measured from its left edge and
    // the lecturer's top edge sits on its bottom. m_topView is the grey band behind it.
    m_rootView = plainLayerView(Color::clear());
    m_topView = plainLayerView(Color::rgb255(34, 34, 34));
    m_hiddenCursorView = plainLayerView(Color::clear());
    m_hiddenCursorView->setHidden(true);
    m_placeHolderView = create<CRPlaceholderView>();
    m_leftTureView = plainLayerView(Color::clear());
    m_leftTureView->setHidden(true);
    m_rightTureView = plainLayerView(Color::clear());
    m_rightTureView->setHidden(true);
    m_controlBar = create<YBControlBar>();
    m_controlBar->setDelegate(m_delegateVC);
    // The helper reaches the delegate through a weak reference, so a released delegate just skips
    // hiddenControlBar.
    m_autoHide = std::make_shared<ControlBarAutoHide>(m_controlBar, m_oManager, [weak = m_delegate] {
        if (auto listener = weak.lock())
            listener->hiddenControlBar();
    });
    m_shareView = plainLayerView(Color::rgb(1, 1, 0));
    m_shareView->setHidden(true);

    auto self = std::static_pointer_cast<CRView>(sharedAs<View>());
    auto arrow = [&](const char* image, void (CRView::*action)(YBCustomButton&)) {
        auto button = create<YBCustomButton>();
        button->setImagePosition(ImagePosition::ImageOnly);
        button->setButtonType(ButtonType::MomentaryChange);
        button->setBezelStyle(5);
        button->setBordered(false);
        button->setFont(Font::named("PingFangSC-Medium", 11));
        button->setImage(Image::named(image));
        // The arrows hold this view weakly, as their action targets.
        button->setAction(bindAction(std::weak_ptr<CRView>(self), action));
        return button;
    };
    m_leftTureButton = arrow("left_page_arrow", &CRView::clickLeftButton);
    m_rightTureButton = arrow("right_page_arrow", &CRView::clickRightButton);

    // The control bar is added after the root view, so it lies in front of everything inside the
    // root.
    addSubview(m_rootView);
    addSubview(m_controlBar);
    // This order stacks the grey band beneath the strip frame, the placeholder and the arrow
    // panels.
    for (const auto& part : { m_topView, m_hiddenCursorView, std::static_pointer_cast<View>(m_placeHolderView),
             m_leftTureView, m_rightTureView })
        m_rootView->addSubview(part);
    m_leftTureView->addSubview(m_leftTureButton);
    m_rightTureView->addSubview(m_rightTureButton);

    // The starting placement follows the current ybType, as updateRootViewLayout does later.
    if (m_oManager->ybType() == 2)
        makeRootShowAll();
    else
        makeRootFill();
    auto root = m_rootView;
    m_topView->makeConstraints([&](ConstraintMaker& make) {
        make.top().left().right().equalTo(root);
        make.height().equalTo(StripHeight);
    });
    // The strip frame starts one slot wide, centred at the top.
    placeStrip(SlotWidth);
    // At the strip's top until the lecturer layout gives it a slot, so that
    // the layout is never left to guess.
    m_placeHolderView->makeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(root);
        make.centerX().equalTo(root);
        make.height().equalTo(StripHeight);
        make.width().equalTo(SlotWidth);
    });
    m_leftTureView->makeConstraints([&](ConstraintMaker& make) {
        make.top().left().equalTo(root);
        make.size().equalTo(Size { ArrowPanelWidth, StripHeight });
    });
    m_rightTureView->makeConstraints([&](ConstraintMaker& make) {
        make.top().right().equalTo(root);
        make.size().equalTo(Size { ArrowPanelWidth, StripHeight });
    });
    auto leftPanel = m_leftTureView;
    m_leftTureButton->makeConstraints([&](ConstraintMaker& make) {
        make.centerY().left().equalTo(leftPanel);
        make.size().equalTo(Size { ArrowPanelWidth, ArrowButtonHeight });
    });
    auto rightPanel = m_rightTureView;
    m_rightTureButton->makeConstraints([&](ConstraintMaker& make) {
        make.centerY().right().equalTo(rightPanel);
        make.size().equalTo(Size { ArrowPanelWidth, ArrowButtonHeight });
    });
    m_controlBar->makeConstraints([&](ConstraintMaker& make) {
        make.left().right().bottom().equalTo(self);
        make.height().equalTo(ControlBarHeight);
    });
}

void CRView::initUserViewStream(const std::vector<ZRUserInfoModel>& users)
{
    auto self = sharedAs<View>();
    const auto own = QVAccount::getUserID();
    for (const auto& user : users) {
        auto tile = create<CRUserVideoStream>();
        tile->setIsOwner(user.uid == own);
        // Every tile starts hidden except the local user's own; the layout methods unhide the
        // tiles they place.
        tile->setHidden(!tile->isOwner());
        tile->infoView()->updateNameLabel(user.name);
        tile->setUserID(user.uid);
        tile->infoView()->setCurrentUserID(tile->userID());
        m_rootView->addSubview(tile);
        // A user with no id is stored under the empty key, so several such users replace one
        // another.
        m_oManager->userStreamDic()[user.uid.value_or("")] = tile;
        // Centred at tile size until a layout gives the tile its place.
        tile->makeConstraints([&](ConstraintMaker& make) {
            make.center().equalTo(self);
            make.size().equalTo(Size { TileWidth, TileHeight });
        });
    }
    // In front of the tiles.
    addSubview(m_controlBar);
}

// === Root placement

void CRView::makeRootFill()
{
    auto self = sharedAs<View>();
    m_rootView->remakeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(self); });
}

void CRView::makeRootShowAll()
{
    auto self = sharedAs<View>();
    m_rootView->remakeConstraints([&](ConstraintMaker& make) {
        // In grid mode the root ends above the control bar, so no cell lies under it; the fill
        // placement lets the bar overlap the tiles.
        make.top().equalTo(self).offset(ShowAllTopMargin);
        make.bottom().equalTo(self).offset(-ControlBarHeight);
        make.left().right().equalTo(self);
    });
}

void CRView::updateRootViewLayout()
{
    if (m_oManager->ybType() == 2) {
        // The grid has no pages, so the arrows and their panels go away.
        updateTurnButtonStatus(TurnNone);
        makeRootShowAll();
    } else {
        makeRootFill();
    }
}

void CRView::resetRootViewLayout() { makeRootFill(); }

void CRView::hiddenSubviewsAll(bool hidden)
{
    if (!hidden) {
        m_rootView->setHidden(false);
        updateRootViewLayout();
        return;
    }
    // Hiding collapses the root to zero height at the top; showing reapplies the current mode's
    // placement.
    m_rootView->setHidden(true);
    auto self = sharedAs<View>();
    m_rootView->remakeConstraints([&](ConstraintMaker& make) {
        make.top().left().right().equalTo(self);
        make.height().equalTo(0);
    });
}

void CRView::hiddenTopViewByRemoteShare(const std::optional<std::string>& sharerID)
{
    // A remote share gets the full root, no arrows and the sharer's tile alone.
    makeRootFill();
    updateTurnButtonStatus(TurnNone);
    showSingleBigView(sharerID);
}

void CRView::updateShareViewHidden() { showSingleBigView(QVAccount::getShareUserID()); }

void CRView::updateTurnButtonStatus(std::int64_t status)
{
    bool left = false;
    bool right = false;
    switch (status) {
    case TurnNone:
        break;
    case TurnBoth:
        left = right = true;
        break;
    case TurnRightOnly:
        right = true;
        break;
    case TurnLeftOnly:
        left = true;
        break;
    default:
        // An unknown status returns before anything changes. TurnNone hides both panels; every
        // known status shows both panels and hides the unused button.
        return;
    }
    m_leftTureButton->setHidden(!left);
    m_rightTureButton->setHidden(!right);
    m_leftTureView->setHidden(status == TurnNone);
    m_rightTureView->setHidden(status == TurnNone);
}

// === Layouts

void CRView::updateUserStreamLayout()
{
    if (m_oManager->ybType() == 2) {
        updateUserStreamShowAllLayout();
        return;
    }
    updateUserStreamLecturerLayout();
    Log::write("CCCC");
}

bool CRView::remoteShareRuns() const
{
    // Only class status 2 with a present sharer id that is not the local user's counts; a share by
    // the local user does not.
    if (m_oManager->classStatusType() != 2)
        return false;
    auto sharer = QVAccount::getShareUserID();
    return !isMissingOptionalText(sharer) && sharer != QVAccount::getUserID();
}

void CRView::ensureInRoot(const std::shared_ptr<View>& view)
{
    // Adds the view only when its superview is some other view or none.
    if (view->superview() != m_rootView)
        m_rootView->addSubview(view);
}

void CRView::placeStrip(double width)
{
    auto root = m_rootView;
    m_hiddenCursorView->remakeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(root);
        make.centerX().equalTo(root);
        make.height().equalTo(StripHeight);
        make.width().equalTo(width);
    });
}

// Gives the number of slots that fit beside both arrow panels. Short by at most one slot gives
// count - 1. For example, with count 6 and a shortfall of 2.5 slots, 6 - (2.5 + 1) = 2.5, which
// truncates to 2. With count 2 and a shortfall of 3 slots, the result is -2, which the caller
// raises to 1.
std::int64_t CRView::reducedPageSize(double width, std::int64_t count)
{
    const double need = 2 * ArrowPanelWidth + static_cast<double>(count) * SlotWidth;
    if (need <= width)
        return count;
    const double missing = need - width;
    if (missing <= SlotWidth)
        return count - 1;
    return static_cast<std::int64_t>(std::trunc(static_cast<double>(count) - (missing / SlotWidth + 1)));
}

void CRView::updateUserStreamLecturerLayout()
{
    const auto& online = m_oManager->onlineUsers();
    const auto n = static_cast<std::int64_t>(online.size());
    // A single online user fills the whole area as lecturer, with no strip.
    if (n <= 1) {
        if (n == 0) {
            // Nobody to show: no strip either.
            m_placeHolderView->setHidden(true);
            m_topView->setHidden(true);
            return;
        }
        showSingleBigView(online.front());
        if (auto tile = tileFor(online.front())) {
            tile->setIsLecturer(true);
            tile->updateShareList(false);
        }
        return;
    }
    m_placeHolderView->setHidden(false);
    m_topView->setHidden(false);
    const auto width = static_cast<double>(m_oManager->maxDisplayWidth());
    auto count = m_oManager->maxDisplayCount();
    // A zero count returns early and leaves the previous layout in place.
    if (count == 0)
        return;
    // This fit test ignores the arrow panels: if every online user fits at slot width, all share
    // one page and, since no full list is passed, nobody is hidden.
    if (width >= static_cast<double>(n) * SlotWidth) {
        m_oManager->setCurrentPageNumber(1);
        updateTurnButtonStatus(TurnNone);
        placeStrip(static_cast<double>(n) * SlotWidth);
        updateUserAreaStreamLayoutAndStatus(online, std::nullopt);
        return;
    }
    count = reducedPageSize(width, count);
    // The reduced size is written back, so the next call starts from the stored value.
    m_oManager->setMaxDisplayCount(count);
    // Not even one slot beside the arrows: one tile a page all the same,
    // overlapping the arrows rather than showing nobody.
    const auto pageSize = std::max<std::int64_t>(count, 1);
    auto pages = StripPager::pages(online, pageSize);
    const auto total = static_cast<std::int64_t>(pages.size());
    m_oManager->setTotalPageNumber(total);
    // The page is clamped into 1 to total, so the arrows cannot step past either end.
    if (m_oManager->currentPageNumber() > total)
        m_oManager->setCurrentPageNumber(total);
    if (m_oManager->currentPageNumber() < 1)
        m_oManager->setCurrentPageNumber(1);
    // The strip frame is one page of slots wide.
    placeStrip(static_cast<double>(pageSize) * SlotWidth);
    const auto current = m_oManager->currentPageNumber();
    switch (StripPager::position(current, total)) {
    case StripPager::PagePosition::Only:
        updateTurnButtonStatus(TurnNone);
        updateUserAreaStreamLayoutAndStatus(pages.front(), online);
        break;
    case StripPager::PagePosition::First:
        updateTurnButtonStatus(TurnRightOnly);
        updateUserAreaStreamLayoutAndStatus(pages.front(), online);
        break;
    case StripPager::PagePosition::Last:
        // The last page is always full: it repeats users of the page before.
        updateTurnButtonStatus(TurnLeftOnly);
        updateUserAreaStreamLayoutAndStatus(StripPager::lastIds(online, pageSize), online);
        break;
    case StripPager::PagePosition::Middle:
    case StripPager::PagePosition::Outside:
        updateTurnButtonStatus(TurnBoth);
        // Page numbers start at 1, while the vector index starts at 0.
        updateUserAreaStreamLayoutAndStatus(pages[static_cast<std::size_t>(current - 1)], online);
        break;
    }
}

// The placeholder takes the lecturer's name, mute state and user id, so its slot in the strip
// looks like the lecturer's tile.
void CRView::copyLecturerToPlaceholder(CRUserVideoStream& lecturer)
{
    auto info = m_placeHolderView->infoView();
    info->updateNameLabel(lecturer.infoView()->nameLabel()->text());
    m_placeHolderView->setIsMuteAudio(lecturer.isMuteAudio());
    info->setCurrentUserID(lecturer.userID());
}

// The lecturer fills the root from the strip frame's bottom edge down.
void CRView::placeLecturerBig(CRUserVideoStream& lecturer)
{
    auto root = m_rootView;
    auto strip = m_hiddenCursorView;
    lecturer.remakeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(strip->bottomAnchor());
        make.left().right().bottom().equalTo(root);
    });
}

void CRView::placeInSlot(View& view, std::size_t index)
{
    auto strip = m_hiddenCursorView;
    // For example, index 2 sits at 2 * SlotWidth + 2 from the strip's left edge, 4 points below
    // its top.
    const double x = SlotWidth * static_cast<double>(index) + 2;
    view.remakeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(strip->topAnchor()).offset(4);
        make.left().equalTo(strip->leftAnchor()).offset(x);
        make.size().equalTo(Size { TileWidth, TileHeight });
    });
}

void CRView::updateUserAreaStreamLayoutAndStatus(
    const std::vector<std::string>& page, const std::optional<std::vector<std::string>>& all)
{
    // The placeholder must be in the root before placeInSlot constrains it to the strip.
    ensureInRoot(m_placeHolderView);
    const auto lecturerID = m_oManager->lecturerID();
    // A lecturer who is no longer online is not brought back into the big area.
    const bool lecturerOnline = contains(m_oManager->onlineUsers(), lecturerID);
    auto lecturer = lecturerOnline ? tileFor(lecturerID) : nullptr;
    // A lecturer who is off this page still fills the big area; the placeholder gets no slot on
    // this page.
    if (lecturer && !contains(page, lecturerID)) {
        ensureInRoot(lecturer);
        lecturer->setHidden(false);
        lecturer->setIsLecturer(true);
        lecturer->setIsVisible(true);
        lecturer->updateShareList(false);
        copyLecturerToPlaceholder(*lecturer);
        placeLecturerBig(*lecturer);
    }
    for (std::size_t index = 0; index < page.size(); ++index) {
        // Checked on each step, so a share that starts mid-update abandons the strip and shows the
        // sharer alone.
        if (remoteShareRuns()) {
            showSingleBigView(QVAccount::getShareUserID());
            return;
        }
        auto tile = tileFor(page[index]);
        if (!tile)
            continue;
        tile->setHidden(false);
        ensureInRoot(tile);
        const bool isLecturer = tile->userID() == lecturerID;
        tile->setIsLecturer(isLecturer);
        tile->setIsVisible(true);
        tile->updateShareList(false);
        // The lecturer's slot on this page goes to the placeholder, while the tile itself goes to
        // the big area.
        if (!isLecturer) {
            placeInSlot(*tile, index);
            continue;
        }
        copyLecturerToPlaceholder(*tile);
        placeInSlot(*m_placeHolderView, index);
        placeLecturerBig(*tile);
    }
    // Without the full list, as when everyone fits, no tile is hidden.
    if (!all)
        return;
    for (const auto& userID : *all) {
        if (remoteShareRuns()) {
            showSingleBigView(QVAccount::getShareUserID());
            return;
        }
        auto tile = tileFor(userID);
        if (!tile)
            continue;
        ensureInRoot(tile);
        // Online users off this page stop receiving video, except the lecturer, who is shown big.
        if (!contains(page, userID) && userID != lecturerID)
            tile->setIsVisible(false);
        tile->infoView()->updateTipsImage();
    }
}

void CRView::showSingleBigView(const std::optional<std::string>& userID)
{
    m_placeHolderView->setHidden(true);
    // The band follows the placeholder, so here it is always hidden too.
    m_topView->setHidden(m_placeHolderView->isHidden());
    auto tile = tileFor(userID);
    if (!tile)
        return;
    ensureInRoot(tile);
    // Shown and received, even when it was off the strip's page until now.
    tile->setIsVisible(true);
    auto root = m_rootView;
    tile->remakeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(root); });
    tile->infoView()->updateTipsImage();
}

void CRView::updateUserStreamShowAllLayout()
{
    m_placeHolderView->setHidden(true);
    m_topView->setHidden(true);
    auto host = window();
    // Without a window, the width is 0 and the height comes out negative; the grid search gets
    // both as they are.
    const double width = host ? host->frame().width() : 0;
    const double height = (host ? host->frame().height() : 0) - TitleBarHeight - ControlBarHeight - ShowAllTopMargin;
    const auto& online = m_oManager->onlineUsers();
    // No one online: no cells, and nothing to divide the area by.
    const auto grid = FourThreeGrid::search(width, height, static_cast<std::int64_t>(online.size()));
    // Zero rows places nothing, and the tiles keep their earlier places.
    if (grid.rows == 0)
        return;
    const auto own = QVAccount::getUserID();
    auto root = m_rootView;
    auto agora = AgoraManager::shareInstance();
    std::int64_t index = 0;
    for (const auto& userID : online) {
        auto tile = tileFor(userID);
        if (!tile)
            continue;
        ensureInRoot(tile);
        tile->updateShareList(false);
        // The index advances only for registered tiles, so a user without a tile leaves no empty
        // cell.
        const auto cell = grid.cellFrame(index++);
        tile->remakeConstraints([&](ConstraintMaker& make) {
            make.top().equalTo(root->topAnchor()).offset(cell.y());
            make.left().equalTo(root->leftAnchor()).offset(cell.x());
            make.size().equalTo(cell.size);
        });
        tile->setHidden(false);
        tile->setIsLecturer(false);
        tile->setIsVisible(true);
        tile->infoView()->updateTipsImage();
        // Set after setIsLecturer(false) and overriding its choice: every grid tile is filled and
        // receives the high stream.
        agora->updateVideoCanvas(userID, true, userID == own);
        agora->setVideoStreamType(false, mediaUserIDFromText(userID));
    }
}

void CRView::clickLeftButton(YBCustomButton&)
{
    // No bound check here; updateUserStreamLecturerLayout clamps the page into range.
    m_oManager->setCurrentPageNumber(m_oManager->currentPageNumber() - 1);
    updateUserStreamLecturerLayout();
}

void CRView::clickRightButton(YBCustomButton&)
{
    m_oManager->setCurrentPageNumber(m_oManager->currentPageNumber() + 1);
    updateUserStreamLecturerLayout();
}

void CRView::shareScreenEvent(ZRBaseButton& button)
{
    // Forwarded only when delegate() returns a listener.
    if (auto listener = delegate())
        listener->shareScreenEvent(button);
}
