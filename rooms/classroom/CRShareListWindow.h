#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/ui/Window.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CRPlaceholderView;
class KWLabel;
class YBCustomButton;
class ZRBaseView;

// The column of participants the sharer sees at the right edge of the first
// screen: it borrows the room's tiles and shows them page by page, as video
// rows or as names only, under a bar with the two mode buttons and the
// online count, with the page buttons at the bottom. The sharer's own tile is
// covered by the column's placeholder. Choosing a mode asks the room to
// switch all remote videos on or off.
class CRShareListWindow : public platform::Window {
public:
    static constexpr double kWidth = 210;
    static constexpr double kTileWidth = 200;
    static constexpr double kVideoRowHeight = 112;
    static constexpr double kListRowHeight = 40;
    static constexpr double kRowGap = 3;
    // The tool bar above the tiles (5 + 26) and the page buttons below (50).
    static constexpr double kFrameAllowance = 81;
    static constexpr double kMenuBarHeight = 22;
    static constexpr unsigned kStyleMask = platform::WindowStyle::Titled | platform::WindowStyle::Closable
        | platform::WindowStyle::FullSizeContentView;

    CRShareListWindow(platform::Rect contentRect, unsigned styleMask, platform::BackingStore backing, bool defer);
    static std::shared_ptr<CRShareListWindow> initWithContentRect(
        platform::Rect contentRect, unsigned styleMask, platform::BackingStore backing, bool defer);
    void initialize() override;

    // On: names-only rows; off: video rows. Takes effect at the next layout.
    bool isListStatus() const { return m_isListStatus; }
    void setIsListStatus(bool listOnly) { m_isListStatus = listOnly; }

    // === Parts, each made when first asked for.
    std::shared_ptr<ZRBaseView> videoCanvasView();
    std::shared_ptr<CRPlaceholderView> placeholderView();
    std::shared_ptr<platform::View> toolBar();
    std::shared_ptr<YBCustomButton> leftButton();
    std::shared_ptr<YBCustomButton> rightButton();
    std::shared_ptr<YBCustomButton> turnLeftButton();
    std::shared_ptr<YBCustomButton> turnRightButton();
    std::shared_ptr<KWLabel> onlineUserLabel();

    std::int64_t maxDisplayCount() const { return m_maxDisplayCount; }
    std::int64_t currentPageNumber() const { return m_currentPageNumber; }
    void setCurrentPageNumber(std::int64_t page) { m_currentPageNumber = page; }
    std::int64_t totalPageNumber() const { return m_totalPageNumber; }
    const std::vector<std::vector<std::string>>& arraySort() const { return m_arraySort; }
    platform::Point p() const { return m_p; }

    void configUI();
    void layoutConfigUI();
    // At the first screen's right edge, hanging from its top.
    void resetShowOriginOnScreen();
    // Sizes the column for `count` online users (paging when they do not fit
    // under the menu bar), sets the buttons and the count, shows the page.
    void layoutForUserVideoStreamArea(std::int64_t count);
    void updateUserStreamView();
    void modifyUserView(const std::vector<std::string>& userIDs);

    void clickLeftButton(YBCustomButton& button);
    void clickRightButton(YBCustomButton& button);
    void clickTurnLeftButton(YBCustomButton& button);
    void clickTurnRightButton(YBCustomButton& button);

private:
    std::shared_ptr<YBCustomButton> makeButton(const char* image, void (CRShareListWindow::*action)(YBCustomButton&));
    void showModeButtons();
    static void setButton(YBCustomButton& button, const char* image, bool ignoresClick);
    std::int64_t onlineCount() const;

    bool m_isListStatus { false };
    std::shared_ptr<ZRBaseView> m_videoCanvasView;
    std::shared_ptr<CRPlaceholderView> m_placeholderView;
    std::shared_ptr<platform::View> m_toolBar;
    std::shared_ptr<YBCustomButton> m_leftButton;
    std::shared_ptr<YBCustomButton> m_rightButton;
    std::shared_ptr<YBCustomButton> m_turnLeftButton;
    std::shared_ptr<YBCustomButton> m_turnRightButton;
    std::shared_ptr<KWLabel> m_onlineUserLabel;
    std::int64_t m_maxDisplayCount { 0 };
    std::int64_t m_currentPageNumber { 1 };
    std::int64_t m_totalPageNumber { 0 };
    std::vector<std::vector<std::string>> m_arraySort;
    platform::Point m_p;
};
