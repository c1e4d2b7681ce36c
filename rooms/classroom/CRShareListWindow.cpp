#include "rooms/classroom/CRShareListWindow.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "rooms/classroom/CRPlaceholderView.h"
#include "rooms/classroom/CRUserInfoView.h"
#include "rooms/classroom/CRUserVideoStream.h"
#include "rooms/classroom/YBCustomButton.h"
#include "rooms/common/StripPager.h"
#include "services/account/QVAccount.h"
#include "services/realtime/AgoraManager.h"
#include "services/realtime/RoomNotificationNames.h"
#include "services/roomstate/CROperationManager.h"
#include "services/util/ZRTools.h"
#include "shell/widgets/KWLabel.h"
#include "shell/widgets/ZRBaseView.h"
#include "whiteboard/tools/ToolWindowLook.h"

#include <algorithm>

using namespace platform;

namespace {

std::shared_ptr<CRUserVideoStream> tileOf(const std::string& userID)
{
    const auto& tiles = CROperationManager::shareManager()->userStreamDic();
    auto found = tiles.find(userID);
    return found == tiles.end() ? nullptr : std::dynamic_pointer_cast<CRUserVideoStream>(found->second);
}

double firstScreenHeight()
{
    auto screen = ZRTools::getFirstScreen();
    return screen ? screen->frame().height() : 0;
}

} // namespace

CRShareListWindow::CRShareListWindow(Rect contentRect, unsigned styleMask, BackingStore backing, bool defer)
    : Window(contentRect, styleMask, backing, defer)
{
}

std::shared_ptr<CRShareListWindow> CRShareListWindow::initWithContentRect(
    Rect contentRect, unsigned styleMask, BackingStore backing, bool defer)
{
    return create<CRShareListWindow>(contentRect, styleMask, backing, defer);
}

void CRShareListWindow::initialize()
{
    Window::initialize();
    makeBorderlessLooking(*this, 153.0 / 255);
    setMovableByWindowBackground(true);
    configUI();
    layoutConfigUI();
}

// === Parts

std::shared_ptr<ZRBaseView> CRShareListWindow::videoCanvasView()
{
    if (!m_videoCanvasView)
        m_videoCanvasView = create<ZRBaseView>();
    return m_videoCanvasView;
}

std::shared_ptr<CRPlaceholderView> CRShareListWindow::placeholderView()
{
    if (!m_placeholderView)
        m_placeholderView = create<CRPlaceholderView>();
    return m_placeholderView;
}

std::shared_ptr<View> CRShareListWindow::toolBar()
{
    if (!m_toolBar) {
        m_toolBar = create<View>();
        m_toolBar->layer().setBackgroundColor(Color::grey(38.0 / 255));
    }
    return m_toolBar;
}

std::shared_ptr<YBCustomButton> CRShareListWindow::makeButton(
    const char* image, void (CRShareListWindow::*action)(YBCustomButton&))
{
    auto button = YBCustomButton::buttonWithTitle("", Image::named(image), bindAction(weakAs<CRShareListWindow>(), action));
    button->setImagePosition(ImagePosition::ImageAbove);
    button->setImageHugsTitle(true);
    button->setButtonType(ButtonType::MomentaryChange);
    button->setBezelStyle(5);
    button->setBordered(false);
    button->setTitle("");
    button->setAlternateTitle("");
    return button;
}

std::shared_ptr<YBCustomButton> CRShareListWindow::leftButton()
{
    if (!m_leftButton) {
        m_leftButton = makeButton("share_small_sel_icon", &CRShareListWindow::clickLeftButton);
        m_leftButton->setIgnoresClick(true);
    }
    return m_leftButton;
}

std::shared_ptr<YBCustomButton> CRShareListWindow::rightButton()
{
    if (!m_rightButton)
        m_rightButton = makeButton("share_min_nor_icon", &CRShareListWindow::clickRightButton);
    return m_rightButton;
}

std::shared_ptr<YBCustomButton> CRShareListWindow::turnLeftButton()
{
    if (!m_turnLeftButton)
        m_turnLeftButton = makeButton("up_turn_nor_icon", &CRShareListWindow::clickTurnLeftButton);
    return m_turnLeftButton;
}

std::shared_ptr<YBCustomButton> CRShareListWindow::turnRightButton()
{
    if (!m_turnRightButton)
        m_turnRightButton = makeButton("down_turn_nor_icon", &CRShareListWindow::clickTurnRightButton);
    return m_turnRightButton;
}

std::shared_ptr<KWLabel> CRShareListWindow::onlineUserLabel()
{
    if (!m_onlineUserLabel) {
        m_onlineUserLabel = create<KWLabel>();
        m_onlineUserLabel->setBackgroundColor(Color::clear());
        m_onlineUserLabel->setTextColor(Color::grey(221.0 / 255));
        m_onlineUserLabel->setFont(Font::named("PingFangSC-Regular", 13));
        m_onlineUserLabel->setTextAlignment(TextAlignment::Right);
    }
    return m_onlineUserLabel;
}

// === Building

void CRShareListWindow::configUI()
{
    m_currentPageNumber = 1;
    m_arraySort.clear();
    auto content = contentView();
    content->addSubview(videoCanvasView());
    content->addSubview(toolBar());
    m_toolBar->addSubview(leftButton());
    m_toolBar->addSubview(rightButton());
    m_toolBar->addSubview(onlineUserLabel());
    content->addSubview(turnLeftButton());
    content->addSubview(turnRightButton());
}

void CRShareListWindow::layoutConfigUI()
{
    auto content = contentView();
    m_toolBar->makeConstraints([&](ConstraintMaker& make) {
        make.left().top().equalTo(content).offset(5);
        make.right().equalTo(content).offset(-5);
        make.width().equalTo(kTileWidth);
        make.height().equalTo(26);
    });
    m_videoCanvasView->makeConstraints([&](ConstraintMaker& make) {
        make.left().right().equalTo(m_toolBar);
        make.top().equalTo(m_toolBar->bottomAnchor());
        make.height().equalTo(kVideoRowHeight);
    });
    m_leftButton->makeConstraints([&](ConstraintMaker& make) {
        make.left().top().bottom().equalTo(m_toolBar);
        make.width().equalTo(30);
    });
    m_rightButton->makeConstraints([&](ConstraintMaker& make) {
        make.left().equalTo(m_leftButton->rightAnchor());
        make.top().bottom().equalTo(m_toolBar);
        make.width().equalTo(30);
    });
    m_onlineUserLabel->makeConstraints([&](ConstraintMaker& make) {
        make.right().equalTo(m_toolBar).offset(-12);
        make.top().equalTo(m_toolBar);
        make.bottom().equalTo(m_toolBar).offset(-2);
        make.width().equalTo(100);
    });
    m_turnLeftButton->makeConstraints([&](ConstraintMaker& make) {
        make.right().equalTo(content).offset(-115);
        make.bottom().equalTo(content);
        make.width().equalTo(50);
    });
    m_turnRightButton->makeConstraints([&](ConstraintMaker& make) {
        make.left().equalTo(content).offset(115);
        make.bottom().equalTo(content);
        make.width().equalTo(50);
    });
}

void CRShareListWindow::resetShowOriginOnScreen()
{
    auto screen = ZRTools::getFirstScreen();
    m_p = screen ? Point { screen->frame().width() - kWidth, screen->frame().height() } : Point { -kWidth, 0 };
    setFrameOrigin(m_p);
}

// === Layout

void CRShareListWindow::setButton(YBCustomButton& button, const char* image, bool ignoresClick)
{
    button.setImage(Image::named(image));
    button.setIgnoresClick(ignoresClick);
}

void CRShareListWindow::showModeButtons()
{
    setButton(*leftButton(), m_isListStatus ? "share_small_nor_icon" : "share_small_sel_icon", !m_isListStatus);
    setButton(*rightButton(), m_isListStatus ? "share_min_sel_icon" : "share_min_nor_icon", m_isListStatus);
}

std::int64_t CRShareListWindow::onlineCount() const
{
    return static_cast<std::int64_t>(CROperationManager::shareManager()->onlineUsers().size());
}

void CRShareListWindow::layoutForUserVideoStreamArea(std::int64_t count)
{
    const double gaps = kRowGap * static_cast<double>(count - 1);
    showModeButtons();
    const double rowHeight = m_isListStatus ? kListRowHeight : kVideoRowHeight;
    double height = static_cast<double>(count) * rowHeight + gaps + kFrameAllowance;
    const double limit = firstScreenHeight() - kMenuBarHeight;
    double areaHeight = 0;
    if (height > limit) {
        height = limit;
        areaHeight = limit - kFrameAllowance;
        // At least one row per page, however many users are online.
        m_maxDisplayCount = StripPager::pageSize(areaHeight, gaps, rowHeight);
        m_arraySort = StripPager::pages(CROperationManager::shareManager()->onlineUsers(), m_maxDisplayCount);
        m_totalPageNumber = static_cast<std::int64_t>(m_arraySort.size());
        if (m_currentPageNumber <= 1) {
            setButton(*turnLeftButton(), "up_turn_nor_icon", true);
            setButton(*turnRightButton(), "down_turn_icon", false);
        } else {
            setButton(*turnLeftButton(), "up_turn_icon", false);
            // Nothing lies beyond the last page.
            bool last = m_currentPageNumber >= m_totalPageNumber;
            setButton(*turnRightButton(), last ? "down_turn_nor_icon" : "down_turn_icon", last);
        }
    } else {
        m_totalPageNumber = 1;
        setButton(*turnLeftButton(), "up_turn_nor_icon", true);
        setButton(*turnRightButton(), "down_turn_nor_icon", true);
        areaHeight = height - kFrameAllowance;
    }

    setFrame({ m_p.x, m_p.y, kWidth, height }, Display::Now);
    videoCanvasView()->remakeConstraints([&](ConstraintMaker& make) {
        make.left().right().equalTo(m_toolBar);
        make.top().equalTo(m_toolBar->bottomAnchor());
        make.height().equalTo(areaHeight);
    });
    onlineUserLabel()->setText(localizedFormat("ONLINE_COUNT", { std::to_string(count) }));
    updateUserStreamView();
}

void CRShareListWindow::updateUserStreamView()
{
    auto page = StripPager::pageInView(CROperationManager::shareManager()->onlineUsers(), m_arraySort,
        m_maxDisplayCount, m_currentPageNumber, m_totalPageNumber);
    if (page)
        modifyUserView(*page);
}

void CRShareListWindow::modifyUserView(const std::vector<std::string>& userIDs)
{
    auto area = videoCanvasView();
    const auto ownID = QVAccount::getUserID();
    auto agora = AgoraManager::shareInstance();
    for (std::size_t i = 0; i < userIDs.size(); ++i) {
        const auto& userID = userIDs[i];
        auto tile = tileOf(userID);
        if (!tile)
            continue;
        if (tile->superview() != area)
            area->addSubview(tile);
        const double index = static_cast<double>(i);
        if (m_isListStatus) {
            tile->streamView()->setHidden(true);
            tile->videoStatusImageView()->setHidden(true);
            tile->remakeConstraints([&](ConstraintMaker& make) {
                make.top().equalTo(area).offset((kListRowHeight + kRowGap) * index);
                make.left().equalTo(area);
                make.width().equalTo(kTileWidth);
                make.height().equalTo(kListRowHeight);
            });
        } else {
            tile->streamView()->setHidden(false);
            tile->videoStatusImageView()->setHidden(false);
            tile->setIsMuteVideo(false);
            tile->remakeConstraints([&](ConstraintMaker& make) {
                make.top().equalTo(area).offset((kVideoRowHeight + kRowGap) * index);
                make.left().equalTo(area);
                make.width().equalTo(kTileWidth);
                make.height().equalTo(kVideoRowHeight);
            });
            if (userID != ownID)
                agora->updateVideoCanvas(userID, true, false);
        }
        if (userID == ownID) {
            auto placeholder = placeholderView();
            if (placeholder->superview() != tile)
                tile->addSubview(placeholder);
            placeholder->infoView()->updateShareList(m_isListStatus);
            placeholder->lecturerImageView()->setHidden(m_isListStatus);
            placeholder->infoView()->updateNameLabel(tile->infoView()->nameLabel()->text());
            placeholder->infoView()->setCurrentUserID(tile->userID());
            placeholder->remakeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(tile); });
        }
        tile->setHidden(false);
        tile->setIsVisible(true);
        tile->updateShareList(m_isListStatus);
        tile->infoView()->updateTipsImage();
    }

    const auto& online = CROperationManager::shareManager()->onlineUsers();
    if (online.size() == userIDs.size())
        return;
    for (const auto& userID : online) {
        if (std::find(userIDs.begin(), userIDs.end(), userID) != userIDs.end())
            continue;
        auto tile = tileOf(userID);
        if (!tile)
            continue;
        tile->updateShareList(m_isListStatus);
        tile->setHidden(true);
        tile->infoView()->updateTipsImage();
        if (userID != ownID)
            tile->setIsVisible(false);
    }
}

// === Buttons

void CRShareListWindow::clickLeftButton(YBCustomButton& button)
{
    if (button.ignoresClick())
        return;
    m_isListStatus = false;
    setButton(*rightButton(), "share_min_nor_icon", false);
    setButton(*leftButton(), "share_small_sel_icon", true);
    NotificationCenter::defaultCenter().post(RoomNotificationNames::RemoteVideoNoMute, nullptr);
    layoutForUserVideoStreamArea(onlineCount());
}

void CRShareListWindow::clickRightButton(YBCustomButton& button)
{
    if (button.ignoresClick())
        return;
    m_isListStatus = true;
    setButton(*leftButton(), "share_small_nor_icon", false);
    setButton(*rightButton(), "share_min_sel_icon", true);
    NotificationCenter::defaultCenter().post(RoomNotificationNames::RemoteVideoMute, nullptr);
    layoutForUserVideoStreamArea(onlineCount());
}

void CRShareListWindow::clickTurnLeftButton(YBCustomButton& button)
{
    if (button.ignoresClick())
        return;
    --m_currentPageNumber;
    layoutForUserVideoStreamArea(onlineCount());
}

void CRShareListWindow::clickTurnRightButton(YBCustomButton& button)
{
    if (button.ignoresClick())
        return;
    ++m_currentPageNumber;
    layoutForUserVideoStreamArea(onlineCount());
}
