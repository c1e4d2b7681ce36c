/*
 * A draggable window made to look borderless, listing the online users' video tiles in a column
 * that hangs from the first screen's top right corner. configUI builds the pieces: a tool bar with
 * two mode buttons and a count label, a tile canvas, and two page buttons; layoutConfigUI then
 * pins them with constraints. layoutForUserVideoStreamArea sizes the window to the online count,
 * splits the users into pages through StripPager when the rows outgrow the screen, and then fills
 * the canvas with the current page. The page buttons move m_currentPageNumber and run that layout
 * again. Each button's click lock always matches its image, so a greyed button never acts.
 */
#include "rooms/common/ShareListColumn.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "rooms/common/PlainToggleButton.h"
#include "rooms/common/RoomTiles.h"
#include "rooms/common/StripPager.h"
#include "services/roomstate/RoomOperationState.h"
#include "services/util/ZRTools.h"
#include "shell/widgets/KWLabel.h"
#include "shell/widgets/ZRBaseView.h"
#include "whiteboard/tools/ToolWindowLook.h"

#include <algorithm>

using namespace platform;

namespace {
constexpr double kContentGrey = 153.0 / 255;
constexpr double kToolBarGrey = 38.0 / 255;
constexpr double kInset = 5;
constexpr double kToolBarWidth = 200;
constexpr double kToolBarHeight = 26;
constexpr double kModeButtonWidth = 30;
constexpr double kPageButtonWidth = 50;
// The page buttons sit this far in from opposite edges: the earlier one from the right edge, the
// later one from the left.
constexpr double kPageButtonInset = 115;
}

ShareListColumn::ShareListColumn(Rect contentRect, unsigned styleMask, BackingStore backing, bool defer)
    : Window(contentRect, styleMask, backing, defer)
{
}

void ShareListColumn::initialize()
{
    Window::initialize();
    setMovableByWindowBackground(true);
    makeBorderlessLooking(*this, kContentGrey);
    configUI();
    layoutConfigUI();
}

void ShareListColumn::configUI()
{
    // The page number and the page list start over, so a freshly built column shows page one.
    m_currentPageNumber = 1;
    m_arraySort.clear();
    m_videoCanvasView = create<ZRBaseView>();
    m_toolBar = create<View>();
    m_toolBar->layer().setBackgroundColor(Color::grey(kToolBarGrey));
    m_leftButton = makeButton("share_small_sel_icon", &ShareListColumn::clickModeLeft);
    // Tile mode is the starting mode, so its own button takes no clicks, matching showMode(false).
    m_leftButton->setIgnoresClick(true);
    m_rightButton = makeButton("share_min_nor_icon", &ShareListColumn::clickModeRight);
    m_turnLeftButton = makeButton("up_turn_nor_icon", &ShareListColumn::clickTurnLeftButton);
    m_turnRightButton = makeButton("down_turn_nor_icon", &ShareListColumn::clickTurnRightButton);
    m_onlineUserLabel = create<KWLabel>();
    m_onlineUserLabel->setBackgroundColor(Color::clear());
    m_onlineUserLabel->setTextColor(Color::grey(221.0 / 255));
    m_onlineUserLabel->setFont(Font::named("PingFangSC-Regular", 13));
    m_onlineUserLabel->setTextAlignment(TextAlignment::Right);

    auto content = contentView();
    content->addSubview(m_videoCanvasView);
    content->addSubview(m_toolBar);
    m_toolBar->addSubview(m_leftButton);
    m_toolBar->addSubview(m_rightButton);
    m_toolBar->addSubview(m_onlineUserLabel);
    content->addSubview(m_turnLeftButton);
    content->addSubview(m_turnRightButton);
}

std::shared_ptr<PlainToggleButton> ShareListColumn::makeButton(
    const char* imageName, void (ShareListColumn::*action)(PlainToggleButton&))
{
    auto button = create<PlainToggleButton>();
    button->setImage(Image::named(imageName));
    button->setAction(bindAction(weakAs<ShareListColumn>(), action));
    button->setImagePosition(ImagePosition::ImageAbove);
    button->setImageHugsTitle(true);
    button->setButtonType(ButtonType::MomentaryChange);
    button->setBezelStyle(5);
    button->setBordered(false);
    button->setTitle("");
    button->setAlternateTitle("");
    return button;
}

void ShareListColumn::layoutConfigUI()
{
    auto content = contentView();
    // Insets of 5 on both sides around a bar fixed at 200 points make the content 210 wide.
    m_toolBar->makeConstraints([&](ConstraintMaker& make) {
        make.left().top().equalTo(content).offset(kInset);
        make.right().equalTo(content).offset(-kInset);
        make.width().equalTo(kToolBarWidth);
        make.height().equalTo(kToolBarHeight);
    });
    m_videoCanvasView->makeConstraints([&](ConstraintMaker& make) {
        make.left().right().equalTo(m_toolBar);
        make.top().equalTo(m_toolBar->bottomAnchor());
        // This height holds only until layoutForUserVideoStreamArea remakes it to the tile area it
        // works out.
        make.height().equalTo(kTileRowHeight);
    });
    m_leftButton->makeConstraints([&](ConstraintMaker& make) {
        make.left().top().bottom().equalTo(m_toolBar);
        make.width().equalTo(kModeButtonWidth);
    });
    m_rightButton->makeConstraints([&](ConstraintMaker& make) {
        make.left().equalTo(m_leftButton->rightAnchor());
        make.top().bottom().equalTo(m_toolBar);
        make.width().equalTo(kModeButtonWidth);
    });
    m_onlineUserLabel->makeConstraints([&](ConstraintMaker& make) {
        make.right().equalTo(m_toolBar).offset(-12);
        make.top().equalTo(m_toolBar);
        make.bottom().equalTo(m_toolBar).offset(-2);
        make.width().equalTo(100);
    });
    m_turnLeftButton->makeConstraints([&](ConstraintMaker& make) {
        make.right().equalTo(content).offset(-kPageButtonInset);
        make.bottom().equalTo(content);
        make.width().equalTo(kPageButtonWidth);
    });
    m_turnRightButton->makeConstraints([&](ConstraintMaker& make) {
        make.left().equalTo(content).offset(kPageButtonInset);
        make.bottom().equalTo(content);
        make.width().equalTo(kPageButtonWidth);
    });
}

void ShareListColumn::resetShowOriginOnScreen()
{
    // The origin lies on the screen's top edge; a titled window is kept
    // below the top of the visible area, so the column hangs from the top
    // right corner.
    auto screen = ZRTools::getFirstScreen();
    // Without a first screen, the column is placed one column width left of zero.
    m_p = screen ? Point { screen->frame().width() - kWidth, screen->frame().height() } : Point { -kWidth, 0 };
    setFrameOrigin(m_p);
}

void ShareListColumn::layoutForUserVideoStreamArea(std::int64_t onlineCount)
{
    // There is one gap fewer than there are rows; the tile area height below is clamped at zero
    // whatever this gives.
    const double gaps = kRowGap * static_cast<double>(onlineCount - 1);
    // The current mode's button images and locks are applied again on every layout.
    const double rowHeight = m_isListStatus ? kNameRowHeight : kTileRowHeight;
    showMode(m_isListStatus);

    // For example, 3 users in tile mode give 3 × kTileRowHeight + kChromeHeight + 2 × kRowGap.
    double height = static_cast<double>(onlineCount) * rowHeight + kChromeHeight + gaps;
    auto screen = ZRTools::getFirstScreen();
    const double limit = (screen ? screen->frame().height() : 0) - kScreenMargin;
    // A column that fits is a single page, with both page buttons off.
    if (height <= limit) {
        m_totalPageNumber = 1;
        setPageButtons(false, false);
    } else {
        // When the column is too tall, it is cut to the screen height minus the margin, and the
        // users are split into pages that fit under the chrome.
        height = limit;
        // At least one row a page, however many users share a low screen.
        m_maxDisplayCount = StripPager::pageSize(limit - kChromeHeight, gaps, rowHeight);
        m_arraySort = StripPager::pages(roomState().onlineUsers(), m_maxDisplayCount);
        m_totalPageNumber = static_cast<std::int64_t>(m_arraySort.size());
        // Whether an earlier or a later page exists decides which page button is live.
        auto turns = pageTurnsAt(m_currentPageNumber, m_totalPageNumber);
        setPageButtons(turns.earlier, turns.later);
    }
    const double tileAreaHeight = std::max(height - kChromeHeight, 0.0);
    // Only the height follows the users: the origin stays at m_p and the width stays fixed.
    setFrame({ m_p.x, m_p.y, kWidth, height }, Display::Now);
    m_videoCanvasView->remakeConstraints([&](ConstraintMaker& make) {
        make.left().right().equalTo(m_toolBar);
        make.top().equalTo(m_toolBar->bottomAnchor());
        make.height().equalTo(tileAreaHeight);
    });
    // The label counts every online user, not just the current page's.
    m_onlineUserLabel->setText(localizedFormat("ONLINE_COUNT", { std::to_string(onlineCount) }));
    updateUserStreamView();
}

void ShareListColumn::updateUserStreamView()
{
    const auto& users = roomState().onlineUsers();
    auto page = StripPager::pageInView(users, m_arraySort, m_maxDisplayCount, m_currentPageNumber, m_totalPageNumber);
    // With no page there is nothing to show, and the canvas is left as it is.
    if (!page)
        return;
    // Stale tiles are removed before the page's tiles are placed.
    dropTilesNotInRoom(*m_videoCanvasView, roomState());
    modifyUserView(*page);
}

void ShareListColumn::clickTurnLeftButton(PlainToggleButton& button)
{
    // The button stays locked while there is no earlier page. Otherwise the page number moves and
    // the whole layout runs again, which also sets the buttons' locks for the new page.
    if (button.ignoresClick())
        return;
    --m_currentPageNumber;
    layoutForUserVideoStreamArea(static_cast<std::int64_t>(roomState().onlineUsers().size()));
}

void ShareListColumn::clickTurnRightButton(PlainToggleButton& button)
{
    // This is the later-page counterpart, with the same lock and the same full relayout.
    if (button.ignoresClick())
        return;
    ++m_currentPageNumber;
    layoutForUserVideoStreamArea(static_cast<std::int64_t>(roomState().onlineUsers().size()));
}

void ShareListColumn::showMode(bool listStatus)
{
    m_isListStatus = listStatus;
    m_leftButton->setImage(Image::named(listStatus ? "share_small_nor_icon" : "share_small_sel_icon"));
    // Each mode button takes clicks only while its mode is not the one shown, so clicking the
    // current mode does nothing.
    m_leftButton->setIgnoresClick(!listStatus);
    m_rightButton->setImage(Image::named(listStatus ? "share_min_sel_icon" : "share_min_nor_icon"));
    m_rightButton->setIgnoresClick(listStatus);
}

void ShareListColumn::setPageButtons(bool earlierUsable, bool laterUsable)
{
    // The image and the lock follow the same flag, so a greyed page button never turns a page.
    m_turnLeftButton->setImage(Image::named(earlierUsable ? "up_turn_icon" : "up_turn_nor_icon"));
    m_turnLeftButton->setIgnoresClick(!earlierUsable);
    m_turnRightButton->setImage(Image::named(laterUsable ? "down_turn_icon" : "down_turn_nor_icon"));
    m_turnRightButton->setIgnoresClick(!laterUsable);
}
