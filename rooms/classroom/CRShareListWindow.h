#pragma once

#include "rooms/common/ShareListColumn.h"

#include <memory>

class CRPlaceholderView;

// The classroom sharer's column of participants (the shared column's layout
// and paging): the sharer's own tile is covered by the column's placeholder,
// the tiles off the page stop receiving video, and choosing a mode asks the
// room to switch all remote videos on or off before the column changes.
class CRShareListWindow : public ShareListColumn {
public:
    CRShareListWindow(platform::Rect contentRect, unsigned styleMask, platform::BackingStore backing, bool defer);
    static std::shared_ptr<CRShareListWindow> initWithContentRect(
        platform::Rect contentRect, unsigned styleMask, platform::BackingStore backing, bool defer);

    // Made on first use; laid over the local user's own tile.
    std::shared_ptr<CRPlaceholderView> placeholderView();

    void modifyUserView(const UserList& userIDs) override;
    void clickLeftButton(PlainToggleButton& button) override;
    void clickRightButton(PlainToggleButton& button) override;

protected:
    RoomOperationState& roomState() const override;
    // From a page beyond the last one only the earlier-page button turns.
    PageTurns pageTurnsAt(std::int64_t currentPage, std::int64_t totalPages) const override;

private:
    std::int64_t onlineCount() const;

    std::shared_ptr<CRPlaceholderView> m_placeholderView;
};
