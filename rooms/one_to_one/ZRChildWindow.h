#pragma once

#include "platform/ui/Window.h"
#include "rooms/one_to_one/ZRVideoCanvasDelegate.h"

#include <cstdint>
#include <memory>
#include <string>

class ZRBaseButton;
class ZRBaseView;
class ZRChildWindowDelegate;
class ZRVideoCanvas;

// The small floating window in which the one-to-one room shows a participant
// who is not in the big video: the tile under a thin tool bar with three size
// buttons. The small size is an audio strip, so choosing it asks the room to
// switch that participant's video off, and choosing a larger one asks for it
// again; the window never switches video itself. It resizes around its top
// right corner when its tile reports the video going off or coming back.
class ZRChildWindow : public platform::Window, public ZRVideoCanvasDelegate {
public:
    // Size modes (`windowLayoutMode`).
    static constexpr std::int64_t kBigLayout = 0;
    static constexpr std::int64_t kMediumLayout = 1;
    static constexpr std::int64_t kSmallLayout = 2;
    static constexpr platform::Size kBigSize { 640, 480 };
    static constexpr platform::Size kMediumSize { 220, 165 };
    static constexpr platform::Size kSmallSize { 220, 60 };
    static constexpr double kToolBarHeight = 20;
    static constexpr double kSizeButtonWidth = 14;
    static constexpr double kSizeButtonGap = 10;
    static constexpr unsigned kStyleMask = platform::WindowStyle::Titled | platform::WindowStyle::Closable
        | platform::WindowStyle::FullSizeContentView;

    ZRChildWindow(platform::Rect contentRect = {}, unsigned styleMask = kStyleMask,
        platform::BackingStore backing = platform::BackingStore::Buffered, bool defer = false);
    void initialize() override;

    // The window frame's size for a size mode (tool bar included).
    static platform::Size sizeForLayoutMode(std::int64_t mode);

    // === Fields
    const std::shared_ptr<platform::View>& toolBar() const { return m_toolBar; }
    const std::shared_ptr<ZRBaseButton>& bigSelectedButton() const { return m_bigSelectedButton; }
    const std::shared_ptr<ZRBaseButton>& mediumSelectedButton() const { return m_mediumSelectedButton; }
    const std::shared_ptr<ZRBaseButton>& smallSelectedButton() const { return m_smallSelectedButton; }
    const std::shared_ptr<ZRBaseView>& videoCanvasView() const { return m_videoCanvasView; }
    std::shared_ptr<ZRChildWindowDelegate> wdelegate() const { return m_wdelegate.lock(); }
    void setWdelegate(std::weak_ptr<ZRChildWindowDelegate> delegate) { m_wdelegate = std::move(delegate); }
    std::int64_t windowLayoutMode() const { return m_windowLayoutMode; }
    void setWindowLayoutMode(std::int64_t mode) { m_windowLayoutMode = mode; }
    const std::string& userID() const { return m_userID; }
    void setUserID(std::string userID) { m_userID = std::move(userID); }
    // The tile the window shows now; null before it took one.
    std::shared_ptr<ZRVideoCanvas> canvas() const;

    // === Taking a tile
    // A tile that arrives with the window set to medium.
    void addCanvasVideo(const std::shared_ptr<ZRVideoCanvas>& canvas);
    // A tile swapped in: the window's size follows the tile's video state.
    void switchCanvasVideo(const std::shared_ptr<ZRVideoCanvas>& canvas);

    // === Sizes
    void maxWindowForVideo() override;
    void mediumWindowForVideo();
    void minWindowForVideo() override;
    void changeTomediumWindowForVideo();
    void openLocalVideoWindow() override;
    void updateWindowFrameAndTitleButtonStatus();
    void updateTitleButtonImage();
    void clickLayoutWindowOperation();

    // === Size buttons
    void clickBigSelectedButton(ZRBaseButton& button);
    void clickMediumSelectedButton(ZRBaseButton& button);
    void clickSmallSelectedButton(ZRBaseButton& button);

    // === From the tile
    void videoZRCanvasClick(platform::Button& button) override;

private:
    void configUI();
    void layoutConfigUI();
    void takeCanvas(const std::shared_ptr<ZRVideoCanvas>& canvas);
    bool isOwnWindow() const;
    // The big and medium buttons: ask for the video when it is off, resize
    // at once when it is on.
    void openVideoForSize(std::int64_t mode, const ZRBaseButton& pressed);
    void postVideoNotification(const char* name) const;
    std::shared_ptr<ZRBaseButton> makeSizeButton(const std::string& image, void (ZRChildWindow::*action)(ZRBaseButton&));

    std::shared_ptr<platform::View> m_toolBar;
    std::shared_ptr<ZRBaseButton> m_bigSelectedButton;
    std::shared_ptr<ZRBaseButton> m_mediumSelectedButton;
    std::shared_ptr<ZRBaseButton> m_smallSelectedButton;
    std::shared_ptr<ZRBaseView> m_videoCanvasView;
    std::weak_ptr<ZRChildWindowDelegate> m_wdelegate;
    std::int64_t m_windowLayoutMode { kBigLayout };
    std::string m_userID;
};
