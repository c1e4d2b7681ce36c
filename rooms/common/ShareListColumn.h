#pragma once

#include "platform/ui/Window.h"
#include "rooms/common/PageTurns.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KWLabel;
class RoomOperationState;
class PlainToggleButton;
class ZRBaseView;

// The column of participants a sharer sees at the right edge of the first
// screen, as the classroom and the small-class room both show it: 210 points
// wide, a header with the video-tiles and name-list mode buttons and the
// online count, the borrowed tiles page by page (200 by 112 tiles or 200 by
// 40 rows, 3 points apart), and the two page buttons at the bottom. The room
// decides how one page's tiles are placed (modifyUserView); the column does
// the rest.
class ShareListColumn : public platform::Window {
public:
    using UserList = std::vector<std::string>;

    static constexpr double kWidth = 210;
    // Above the tiles (5 + the 26-point header) and below them (the page buttons).
    static constexpr double kChromeHeight = 81;
    static constexpr double kRowGap = 3;
    static constexpr double kTileRowHeight = 112;
    static constexpr double kNameRowHeight = 40;
    // Kept clear of the first screen's full height.
    static constexpr double kScreenMargin = 22;
    static constexpr unsigned kStyleMask
        = platform::WindowStyle::Titled | platform::WindowStyle::Closable | platform::WindowStyle::FullSizeContentView;

    ShareListColumn(platform::Rect contentRect, unsigned styleMask, platform::BackingStore backing, bool defer);
    void initialize() override;

    // === Placement and layout
    // Puts the column at the right edge of the first screen.
    void resetShowOriginOnScreen();
    // Sizes the column for `onlineCount` rows, cuts the online users into
    // pages when they do not fit, sets the buttons and the count, and shows
    // the current page.
    void layoutForUserVideoStreamArea(std::int64_t onlineCount);
    // Shows the current page; a page number beyond the pages shows nothing new.
    void updateUserStreamView();

    // === Page buttons (a button that has nothing to turn to ignores presses)
    void clickTurnLeftButton(PlainToggleButton& button);
    void clickTurnRightButton(PlainToggleButton& button);

    // === State
    bool isListStatus() const { return m_isListStatus; }
    void setIsListStatus(bool listStatus) { m_isListStatus = listStatus; }
    std::int64_t maxDisplayCount() const { return m_maxDisplayCount; }
    std::int64_t currentPageNumber() const { return m_currentPageNumber; }
    void setCurrentPageNumber(std::int64_t page) { m_currentPageNumber = page; }
    std::int64_t totalPageNumber() const { return m_totalPageNumber; }
    const std::vector<UserList>& arraySort() const { return m_arraySort; }
    platform::Point p() const { return m_p; }

    // === Views
    const std::shared_ptr<platform::View>& toolBar() const { return m_toolBar; }
    const std::shared_ptr<PlainToggleButton>& leftButton() const { return m_leftButton; }
    const std::shared_ptr<PlainToggleButton>& rightButton() const { return m_rightButton; }
    const std::shared_ptr<PlainToggleButton>& turnLeftButton() const { return m_turnLeftButton; }
    const std::shared_ptr<PlainToggleButton>& turnRightButton() const { return m_turnRightButton; }
    const std::shared_ptr<KWLabel>& onlineUserLabel() const { return m_onlineUserLabel; }
    const std::shared_ptr<ZRBaseView>& videoCanvasView() const { return m_videoCanvasView; }

protected:
    // The room's state: its online users and their tiles.
    virtual RoomOperationState& roomState() const = 0;
    // Places the tiles of one page and puts the others out of view.
    virtual void modifyUserView(const UserList& page) = 0;
    // The mode buttons' actions, one per room.
    virtual void clickLeftButton(PlainToggleButton& button) = 0;
    virtual void clickRightButton(PlainToggleButton& button) = 0;

    // Gives the two mode buttons the look of `listStatus` and records it;
    // the button of the mode in force ignores presses.
    void showMode(bool listStatus);
    // Which page buttons turn while the column pages; the shared rule
    // unless a room's column keeps its own.
    virtual PageTurns pageTurnsAt(std::int64_t currentPage, std::int64_t totalPages) const
    {
        return pageTurns(currentPage, totalPages);
    }

private:
    void configUI();
    void layoutConfigUI();
    std::shared_ptr<PlainToggleButton> makeButton(const char* imageName, void (ShareListColumn::*action)(PlainToggleButton&));
    void setPageButtons(bool earlierUsable, bool laterUsable);
    void clickModeLeft(PlainToggleButton& button) { clickLeftButton(button); }
    void clickModeRight(PlainToggleButton& button) { clickRightButton(button); }

    platform::Point m_p;
    std::shared_ptr<platform::View> m_toolBar;
    std::shared_ptr<PlainToggleButton> m_leftButton;
    std::shared_ptr<PlainToggleButton> m_rightButton;
    std::shared_ptr<PlainToggleButton> m_turnLeftButton;
    std::shared_ptr<PlainToggleButton> m_turnRightButton;
    std::shared_ptr<KWLabel> m_onlineUserLabel;
    std::int64_t m_maxDisplayCount { 0 };
    std::int64_t m_currentPageNumber { 1 };
    std::int64_t m_totalPageNumber { 0 };
    std::vector<UserList> m_arraySort;
    bool m_isListStatus { false };
    std::shared_ptr<ZRBaseView> m_videoCanvasView;
};
