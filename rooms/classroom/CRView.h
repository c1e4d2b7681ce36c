#pragma once

#include "platform/foundation/RunLoop.h"
#include "services/api/models/ZRUserInfoModel.h"
#include "shell/widgets/ZRBaseView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ControlBarAutoHide;
class CROperationManager;
class CRPlaceholderView;
class CRUserVideoStream;
class CRViewDelegate;
class YBControlBar;
class YBControlBarDelegate;
class YBCustomButton;
class ZRBaseButton;

// The classroom's video area: every participant's tile, laid out either with
// the lecturer big under a paged strip of 200 by 112 tiles (the lecturer's
// slot in the strip held by a placeholder) or all in a grid of 4:3 cells; a
// single tile alone for one participant or another user's screen share; and
// the bottom control bar, which hides itself after five seconds without
// pointer movement and stays up near the bottom edge and while the local
// user shares.
class CRView : public ZRBaseView {
public:
    // Fixed sizes in points.
    static constexpr double SlotWidth = 204;
    static constexpr double TileWidth = 200;
    static constexpr double TileHeight = 112;
    static constexpr double StripHeight = 120;
    static constexpr double ArrowPanelWidth = 72;
    static constexpr double ArrowButtonHeight = 112;
    static constexpr double ControlBarHeight = 56;
    static constexpr double ShowAllTopMargin = 28;
    static constexpr double TitleBarHeight = 22;

    // Arrow states: one page; a middle page; the first of several; the last.
    enum TurnButtonStatus : std::int64_t { TurnNone = 1, TurnBoth = 2, TurnRightOnly = 3, TurnLeftOnly = 4 };

    CRView(platform::Rect frame, std::weak_ptr<CRViewDelegate> delegate, std::weak_ptr<YBControlBarDelegate> delegateVC);
    // The area for `controller`, which hears both the area's and its bar's events.
    template<typename Controller>
    static std::shared_ptr<CRView> initWithFrame(platform::Rect frame, const std::shared_ptr<Controller>& controller)
    {
        return platform::create<CRView>(frame, std::weak_ptr<CRViewDelegate>(controller),
            std::weak_ptr<YBControlBarDelegate>(controller));
    }
    ~CRView() override;
    void initialize() override;
    std::string className() const override { return "CRView"; }
    bool isFlipped() const override { return true; }

    // === Tiles and layouts
    // One tile per participant, in list order; only the local user's is shown.
    void initUserViewStream(const std::vector<ZRUserInfoModel>& users);
    // The layout the state chooses, after the online list changed.
    void updateUserStreamLayout();
    void updateUserStreamLecturerLayout();
    void updateUserStreamShowAllLayout();
    void updateShowAllLayout() { updateUserStreamShowAllLayout(); }
    void updateLecturerLayout() { updateUserStreamLecturerLayout(); }
    // A participant's details changed: each tile reads its own when shown,
    // so the layout stays as it is.
    void updateUserInfo() { }
    void updateRootViewLayout();
    void resetRootViewLayout();
    // The sharer's room while its window is a control strip: no tiles at all.
    void hiddenSubviewsAll(bool hidden);
    void hiddenTopViewByRemoteShare(const std::optional<std::string>& sharerID);
    void updateShareViewHidden();
    void showSingleBigView(const std::optional<std::string>& userID);
    void updateTurnButtonStatus(std::int64_t status);
    // Places one page of the strip and the lecturer; `all` hides the tiles
    // of the other pages.
    void updateUserAreaStreamLayoutAndStatus(
        const std::vector<std::string>& page, const std::optional<std::vector<std::string>>& all);
    void clickLeftButton(YBCustomButton& button);
    void clickRightButton(YBCustomButton& button);
    void shareScreenEvent(ZRBaseButton& button);

    // The page size the strip keeps for `width` points when `count` tiles a
    // page were planned: one fewer when the arrows eat less than a slot,
    // else one more than the slots missing. May reach 0 or less.
    static std::int64_t reducedPageSize(double width, std::int64_t count);

    // === The control bar's showing and hiding (the rooms' shared auto-hide)
    void displayControlBar(bool show);
    void initBarTimer();
    void timerCount();
    void stopTimer();
    void resetTimerCount();
    void hiddenControlBar();
    bool hasPopView() const;
    void setHasPopView(bool popView);
    const std::shared_ptr<platform::Timer>& barTimer() const;
    std::int64_t timeCountFlag() const;
    void setTimeCountFlag(std::int64_t count);
    bool stopBarTimer() const { return m_stopBarTimer; }
    void setStopBarTimer(bool stop) { m_stopBarTimer = stop; }

    void mouseEntered(const platform::Event& event) override;
    void mouseMoved(const platform::Event& event) override;
    void mouseExited(const platform::Event& event) override;
    void mouseUp(const platform::Event& event) override;
    void mouseDown(const platform::Event& event) override;

    // === Parts
    std::shared_ptr<CRViewDelegate> delegate() const { return m_delegate.lock(); }
    const std::shared_ptr<platform::View>& rootView() const { return m_rootView; }
    const std::shared_ptr<platform::View>& topView() const { return m_topView; }
    const std::shared_ptr<platform::View>& hiddenCursorView() const { return m_hiddenCursorView; }
    const std::shared_ptr<CRPlaceholderView>& placeHolderView() const { return m_placeHolderView; }
    const std::shared_ptr<platform::View>& leftTureView() const { return m_leftTureView; }
    const std::shared_ptr<platform::View>& rightTureView() const { return m_rightTureView; }
    const std::shared_ptr<YBCustomButton>& leftTureButton() const { return m_leftTureButton; }
    const std::shared_ptr<YBCustomButton>& rightTureButton() const { return m_rightTureButton; }
    const std::shared_ptr<YBControlBar>& controlBar() const { return m_controlBar; }
    // The tile of `userID`; null when the lesson has none for that id.
    std::shared_ptr<CRUserVideoStream> tileFor(const std::optional<std::string>& userID) const;

protected:
    void viewDidMoveToWindow() override;

private:
    void configUI();
    void makeRootFill();
    void makeRootShowAll();
    void placeStrip(double width);
    void placeLecturerBig(CRUserVideoStream& lecturer);
    void copyLecturerToPlaceholder(CRUserVideoStream& lecturer);
    void placeInSlot(platform::View& view, std::size_t index);
    void ensureInRoot(const std::shared_ptr<platform::View>& view);
    bool remoteShareRuns() const;

    std::weak_ptr<CRViewDelegate> m_delegate;
    std::weak_ptr<YBControlBarDelegate> m_delegateVC;
    std::shared_ptr<CROperationManager> m_oManager;
    std::shared_ptr<platform::View> m_rootView;
    std::shared_ptr<platform::View> m_topView;
    std::shared_ptr<platform::View> m_hiddenCursorView;
    std::shared_ptr<CRPlaceholderView> m_placeHolderView;
    std::shared_ptr<platform::View> m_leftTureView;
    std::shared_ptr<platform::View> m_rightTureView;
    std::shared_ptr<YBCustomButton> m_leftTureButton;
    std::shared_ptr<YBCustomButton> m_rightTureButton;
    std::shared_ptr<YBControlBar> m_controlBar;
    std::shared_ptr<platform::View> m_shareView;

    std::shared_ptr<ControlBarAutoHide> m_autoHide;
    bool m_stopBarTimer { false };
};
