#pragma once

#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class YBCustomButton;
class YBUserAreaViewDelegate;
class YBUserVideoStream;

// The paged row of participant tiles above the big view. It shows as many
// 200 by 112 tiles (in 204-point slots) as the room window's width allows and
// pages through the rest with two arrows. Tiles paged out are hidden and
// marked not displayed, so the room stops receiving their video; the local
// user's and the big participant's tiles are never paged out that way. The
// paging state lives in the room state (ZRVideoOperationManager).
class YBUserAreaView : public platform::View {
public:
    using UserList = std::vector<std::string>;

    static constexpr double kSlotWidth = 204;
    // Both arrows together with their margins.
    static constexpr double kArrowsWidth = 144;

    explicit YBUserAreaView(platform::Rect frame = {});
    void initialize() override;
    std::string className() const override { return "YBUserAreaView"; }

    // === Layout
    // Lays the current page out again when anybody is online. The argument
    // (the room's user-to-tile table) is not read.
    void updateUserAreaViewLayout(const void* userStreams = nullptr);
    // Works out the pages for `onlineCount` users and lays out the current one.
    void updateVideoStreamViewLayout(std::int64_t onlineCount);
    // Places the tiles of `page` in its slots and sets their status; with
    // `allUsers`, also sets the status of every tile off the page.
    void updateUserAreaStreamLayoutAndStatus(const UserList& page, const std::optional<UserList>& allUsers);

    // === Page arrows: tell the delegate first, then turn the page.
    void clickLeftButton(YBCustomButton& button);
    void clickRightButton(YBCustomButton& button);

    // === Properties
    std::shared_ptr<YBUserAreaViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<YBUserAreaViewDelegate> delegate) { m_delegate = std::move(delegate); }
    // The participant now in the big view.
    const std::optional<std::string>& userBigID() const { return m_userBigID; }
    void setUserBigID(std::optional<std::string> userId) { m_userBigID = std::move(userId); }
    const std::shared_ptr<platform::View>& videoStreamView() const { return m_videoStreamView; }
    const std::shared_ptr<YBCustomButton>& previousButton() const { return m_previousButton; }
    const std::shared_ptr<YBCustomButton>& nextButton() const { return m_nextButton; }

protected:
    void frameDidChange(const platform::Rect& oldFrame) override;

private:
    void createDefaultCanvas();
    std::shared_ptr<YBCustomButton> makeArrow(const char* imageName, void (YBUserAreaView::*action)(YBCustomButton&));
    void setContainerWidth(double width);
    void setArrowsHidden(bool previousHidden, bool nextHidden);
    void placeInSlot(YBUserVideoStream& tile, std::size_t slot);
    void postBigStatus(const YBUserVideoStream& tile);

    std::weak_ptr<YBUserAreaViewDelegate> m_delegate;
    std::shared_ptr<platform::View> m_videoStreamView;
    std::shared_ptr<YBCustomButton> m_previousButton;
    std::shared_ptr<YBCustomButton> m_nextButton;
    std::optional<std::string> m_userBigID;
};
