#pragma once

#include "rooms/common/ShareListColumn.h"

// The small-class sharer's column of participants: the room's tiles as video
// tiles (their video received again) or as name rows (the remote video shown
// fill and marked off). Off the page in the video-tiles mode, remote tiles
// are marked not displayed so the room stops receiving their video. The mode
// buttons also ask the room to switch all remote video off (name list) or on
// (video tiles).
class YBShareLIstWindow : public ShareListColumn {
public:
    // The room makes it on a zero rectangle with ShareListColumn::kStyleMask,
    // buffered and not deferred.
    static std::shared_ptr<YBShareLIstWindow> initWithContentRect(
        platform::Rect contentRect, unsigned styleMask, platform::BackingStore backing, bool defer);

    YBShareLIstWindow(platform::Rect contentRect, unsigned styleMask, platform::BackingStore backing, bool defer);

    void modifyUserView(const UserList& page) override;
    void clickLeftButton(YBCustomButton& button) override;
    void clickRightButton(YBCustomButton& button) override;

protected:
    RoomOperationState& roomState() const override;
};
