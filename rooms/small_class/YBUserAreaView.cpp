/*
 * Pages the small-class room's tiles in a horizontal strip with previous and next arrows, reading
 * and writing the page state held in the shared room state. updateVideoStreamViewLayout decides
 * how many tiles fit and which page shows. updateUserAreaStreamLayoutAndStatus then places the
 * page's tiles in slots and sets what each tile shows. Off-page remote tiles are hidden and marked
 * not displayed, unless they belong to the user shown big. The arrow clicks tell the delegate,
 * move the page number by one and lay the strip out again.
 */
#include "rooms/small_class/YBUserAreaView.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "rooms/classroom/YBCustomButton.h"
#include "rooms/common/PageTurns.h"
#include "rooms/common/RoomTiles.h"
#include "rooms/common/StripPager.h"
#include "rooms/common/YBUserAreaViewDelegate.h"
#include "rooms/small_class/SmallClassUsers.h"
#include "rooms/small_class/YBUserVideoStream.h"
#include "services/realtime/RoomNotificationNames.h"
#include "services/roomstate/ZRVideoOperationManager.h"

#include <algorithm>
#include <cstdio>

using namespace platform;

namespace {
constexpr double kArrowMargin = 20;
constexpr double kArrowWidth = 32;
constexpr double kTileInset = 2;
constexpr double kTileTop = 4;
constexpr Size kTileSize { 200, 112 };


std::int64_t statusFor(bool videoClosed) { return videoClosed ? VideoStatusType::VideoOff : VideoStatusType::Video; }
}

YBUserAreaView::YBUserAreaView(Rect frame)
    : View(frame)
{
}

void YBUserAreaView::initialize()
{
    View::initialize();
    layer().setBackgroundColor(Color::grey(34.0 / 255));
    // The strip container and both arrows exist from here on, and the layout methods use them
    // without checks.
    createDefaultCanvas();
}

void YBUserAreaView::createDefaultCanvas()
{
    m_videoStreamView = create<View>();
    m_videoStreamView->layer().setBackgroundColor(Color::clear());
    m_previousButton = makeArrow("left_page_arrow", &YBUserAreaView::clickLeftButton);
    m_nextButton = makeArrow("right_page_arrow", &YBUserAreaView::clickRightButton);
    // The arrows lie above the tiles.
    addSubview(m_videoStreamView);
    addSubview(m_previousButton);
    addSubview(m_nextButton);
    // Both arrows start hidden; a layout pass shows one only when a page lies before or after the
    // current one.
    setArrowsHidden(true, true);

    auto self = sharedAs<View>();
    m_videoStreamView->makeConstraints([&](ConstraintMaker& make) {
        make.centerX().top().bottom().equalTo(self);
        // The container starts centred and zero wide; setContainerWidth later widens it to the
        // slots in view.
        make.width().equalTo(0);
    });
    m_previousButton->makeConstraints([&](ConstraintMaker& make) {
        make.top().bottom().equalTo(self);
        make.left().equalTo(self).offset(kArrowMargin);
        make.width().equalTo(kArrowWidth);
    });
    m_nextButton->makeConstraints([&](ConstraintMaker& make) {
        make.top().bottom().equalTo(self);
        make.right().equalTo(self).offset(-kArrowMargin);
        make.width().equalTo(kArrowWidth);
    });
}

std::shared_ptr<YBCustomButton> YBUserAreaView::makeArrow(
    const char* imageName, void (YBUserAreaView::*action)(YBCustomButton&))
{
    auto arrow = create<YBCustomButton>();
    arrow->setImagePosition(ImagePosition::ImageOnly);
    arrow->setButtonType(ButtonType::MomentaryChange);
    arrow->setBezelStyle(5);
    arrow->setBordered(false);
    arrow->setFont(Font::named("PingFangSC-Medium", 11));
    arrow->setImage(Image::named(imageName));
    arrow->setAction(bindAction(weakAs<YBUserAreaView>(), action));
    return arrow;
}

void YBUserAreaView::updateUserAreaViewLayout(const void*)
{
    // With nobody online the strip is left as it was.
    const auto& users = ZRVideoOperationManager::shareManager()->onlineUsers();
    if (!users.empty())
        updateVideoStreamViewLayout(static_cast<std::int64_t>(users.size()));
}

void YBUserAreaView::updateVideoStreamViewLayout(std::int64_t onlineCount)
{
    auto room = ZRVideoOperationManager::shareManager();
    const auto width = static_cast<double>(room->maxDisplayWidth());
    auto perPage = room->maxDisplayCount();
    // Before the window has told its width there is nothing to page by.
    if (perPage <= 0)
        return;
    dropTilesNotInRoom(*m_videoStreamView, *room);
    const UserList users = room->onlineUsers();

    // Everyone fits here. Example: width 900 and 4 users need 4 × 204 = 816 points, so page 1
    // shows with no arrows and no off-page pass.
    if (width >= static_cast<double>(onlineCount) * kSlotWidth) {
        room->setCurrentPageNumber(1);
        setArrowsHidden(true, true);
        setContainerWidth(static_cast<double>(onlineCount) * kSlotWidth);
        updateUserAreaStreamLayoutAndStatus(users, std::nullopt);
        return;
    }

    // Make room for the arrows, but never page by less than one tile: on a
    // window too narrow for a tile beside the arrows, the arrows overlap it.
    if (kArrowsWidth + static_cast<double>(perPage) * kSlotWidth > width && perPage > 1) {
        // Example: with perPage 4, if the arrows' width plus 816 exceeds the width, perPage drops
        // to 3, and the room keeps the smaller count for later passes.
        --perPage;
        room->setMaxDisplayCount(perPage);
    }
    auto pages = StripPager::pages(users, perPage);
    const auto pageCount = static_cast<std::int64_t>(pages.size());
    room->setTotalPageNumber(pageCount);
    // These two checks clamp the current page into 1..pageCount, for example after users leave and
    // fewer pages remain. An empty page list gives 0, which the second check raises to 1.
    if (pageCount < room->currentPageNumber())
        room->setCurrentPageNumber(pageCount);
    if (room->currentPageNumber() < 1)
        room->setCurrentPageNumber(1);
    setContainerWidth(static_cast<double>(perPage) * kSlotWidth);

    const auto current = room->currentPageNumber();
    auto turns = pageTurns(current, pageCount);
    setArrowsHidden(!turns.earlier, !turns.later);
    // A missing page is laid out as empty, which still runs the off-page pass over all users.
    auto page = StripPager::pageInView(users, pages, perPage, current, pageCount);
    updateUserAreaStreamLayoutAndStatus(page.value_or(UserList {}), users);
}

void YBUserAreaView::updateUserAreaStreamLayoutAndStatus(const UserList& page, const std::optional<UserList>& allUsers)
{
    auto room = ZRVideoOperationManager::shareManager();
    for (std::size_t slot = 0; slot < page.size(); ++slot) {
        auto tile = tileOf(page[slot]);
        if (!tile)
            continue;
        tile->setHidden(false);
        m_videoStreamView->addSubview(tile);
        placeInSlot(*tile, slot);
        tile->updateListStatusLayout(false);
        // The local tile follows the local camera switch, and its status is posted as
        // UserBigStatus.
        if (isLocalUserID(tile->userID())) {
            tile->setVideoStatusType(statusFor(room->localVideoClose()));
            postBigStatus(*tile);
        } else if (tile->displayStatus()) {
            tile->setVideoStatusType(statusFor(room->remoteVideoCloseAll()));
            postBigStatus(*tile);
        } else if (room->remoteVideoCloseAll()) {
            // Stays not displayed: its video stays off.
            tile->setVideoStatusType(VideoStatusType::VideoOff);
        } else {
            // A remote tile not yet displayed is marked displayed and shows its own remote video
            // status, with no UserBigStatus posted.
            tile->setDisplayStatus(true);
            tile->setVideoStatusType(statusFor(tile->remoteVideoStatus()));
        }
    }
    // Without the full user list (everyone fitting on one page) there are no off-page tiles to
    // handle.
    if (!allUsers)
        return;

    for (const auto& userId : *allUsers) {
        if (std::find(page.begin(), page.end(), userId) != page.end())
            continue;
        auto tile = tileOf(userId);
        if (!tile)
            continue;
        if (tile->superview() != m_videoStreamView)
            m_videoStreamView->addSubview(tile);
        tile->updateListStatusLayout(false);
        const bool local = isLocalUserID(tile->userID());
        // The user shown big keeps an unhidden tile even when it is off the page.
        if (m_userBigID && userId == *m_userBigID) {
            // Its video keeps flowing to the big view.
            tile->setVideoStatusType(statusFor(local ? room->localVideoClose() : room->remoteVideoCloseAll()));
            tile->setHidden(false);
            postBigStatus(*tile);
        } else if (local) {
            tile->setVideoStatusType(statusFor(room->localVideoClose()));
        } else {
            tile->setVideoStatusType(VideoStatusType::VideoOff);
            tile->setHidden(true);
            tile->setDisplayStatus(false);
        }
    }
}

void YBUserAreaView::clickLeftButton(YBCustomButton& button)
{
    // The delegate hears the click before the page moves.
    if (auto delegate = m_delegate.lock())
        delegate->clickLeftButton(button);
    auto room = ZRVideoOperationManager::shareManager();
    // No bound is checked here; the layout pass that follows clamps the page when users are
    // online.
    room->setCurrentPageNumber(room->currentPageNumber() - 1);
    updateUserAreaViewLayout();
}

void YBUserAreaView::clickRightButton(YBCustomButton& button)
{
    if (auto delegate = m_delegate.lock())
        delegate->clickRightButton(button);
    auto room = ZRVideoOperationManager::shareManager();
    room->setCurrentPageNumber(room->currentPageNumber() + 1);
    updateUserAreaViewLayout();
}

void YBUserAreaView::frameDidChange(const Rect& oldFrame)
{
    // Only a size change is logged; a move alone returns early.
    if (oldFrame.size == frame().size)
        return;
    char line[64];
    std::snprintf(line, sizeof line, "oldSize = %f", oldFrame.width());
    Log::write(line);
}

void YBUserAreaView::setContainerWidth(double width)
{
    m_videoStreamView->updateConstraints([&](ConstraintMaker& make) { make.width().equalTo(width); });
}

void YBUserAreaView::setArrowsHidden(bool previousHidden, bool nextHidden)
{
    m_previousButton->setHidden(previousHidden);
    m_nextButton->setHidden(nextHidden);
}

void YBUserAreaView::placeInSlot(YBUserVideoStream& tile, std::size_t slot)
{
    // Within a 204-point slot the tile keeps 2 points on either side and 4
    // above (and, in the 120-point strip, 4 below).
    tile.remakeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(m_videoStreamView).offset(kTileTop);
        // Example: slot 2 starts 2 × 204 + 2 = 410 points from the container's left.
        make.left().equalTo(m_videoStreamView).offset(static_cast<double>(slot) * kSlotWidth + kTileInset);
        make.size().equalTo(kTileSize);
    });
}

void YBUserAreaView::postBigStatus(const YBUserVideoStream& tile)
{
    // A tile with no user id posts an empty userID.
    NotificationCenter::defaultCenter().post(
        RoomNotificationNames::UserBigStatus, nullptr, { { "userID", tile.userID().value_or("") } });
}
