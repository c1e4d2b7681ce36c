#pragma once

#include "shell/widgets/ZRBaseView.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Button;
class ImageView;
}
class ZRVideoCanvasDelegate;

// One participant of the one-to-one room: the live video surface, a
// placeholder picture until the participant is online, a panel with a
// camera-off sign while the video is off, and a network-quality icon in a top
// corner. A transparent button over the whole tile reports clicks to the host
// (the main video view or a child window), which also decides where the tile
// sits through `layoutMode`.
class ZRVideoCanvas : public ZRBaseView {
public:
    // Where the tile is shown (`layoutMode`).
    static constexpr std::int64_t kLayoutBig = 1;
    static constexpr std::int64_t kLayoutInChildWindow = 6;

    static constexpr double kPlaceholderSide = 128;
    static constexpr double kVideoTipSide = 64;
    static constexpr double kNetworkIconSide = 18;
    static constexpr double kNetworkIconInset = 10;

    explicit ZRVideoCanvas(platform::Rect frame = {});
    void initialize() override;
    std::string className() const override { return "ZRVideoCanvas"; }
    bool isFlipped() const override { return true; }

    // === Identity and placement, set by the room and the hosts
    const std::string& userID() const { return m_userID; }
    void setUserID(std::string userID) { m_userID = std::move(userID); }
    // 0 student, 1 teacher, 3 assistant; read by the room's layouts only.
    std::int64_t indentityType() const { return m_indentityType; }
    void setIndentityType(std::int64_t type) { m_indentityType = type; }
    // 1 big, 2 to 5 the places of the split layout, 6 inside a child window.
    std::int64_t layoutMode() const { return m_layoutMode; }
    void setLayoutMode(std::int64_t mode) { m_layoutMode = mode; }
    // Where the room puts the tile back: 1 big, 2 child window one, 3 child window two.
    std::int64_t restoreMode() const { return m_restoreMode; }
    void setRestoreMode(std::int64_t mode) { m_restoreMode = mode; }
    std::shared_ptr<ZRVideoCanvasDelegate> cDelegate() const { return m_cDelegate.lock(); }
    void setCDelegate(std::weak_ptr<ZRVideoCanvasDelegate> delegate) { m_cDelegate = std::move(delegate); }

    // === Subviews
    const std::shared_ptr<platform::View>& videoView() const { return m_videoView; }
    const std::shared_ptr<platform::ImageView>& placeholderView() const { return m_placeholderView; }
    const std::shared_ptr<platform::View>& disableVideoView() const { return m_disableVideoView; }
    const std::shared_ptr<platform::ImageView>& videoTipImageView() const { return m_videoTipImageView; }
    const std::shared_ptr<platform::ImageView>& networkingStatusImage() const { return m_networkingStatusImage; }
    const std::shared_ptr<platform::Button>& shadowButton() const { return m_shadowButton; }
    // The quality icon names for the qualities 0 to 6.
    const std::vector<std::string>& images() const;

    // === Placing
    // Ties the tile to the container it has just been added to, and puts
    // the quality icon in the corner that suits the placement.
    void remakeConstraintsForCanvas(const std::shared_ptr<platform::View>& container);
    void updateNetworkImageLocationLeft();
    void updateNetworkImageLocationRight();

    // === Display state
    void updateVideoDisplayStatus(bool online);
    void showVideoStream();
    bool muteVideoStream() const { return m_muteVideoStream; }
    // Own tile: the local camera is off (YES) or on.
    void setMuteVideoStream(bool off);
    bool remoteMuteVideoStream() const { return m_remoteMuteVideoStream; }
    // The remote participant stopped (YES) or resumed sending video.
    void setRemoteMuteVideoStream(bool stopped);
    void showRemoteVideoShutStatus();
    void showRemoteVideoOpenStatus();
    bool localMuteRemoteVideoSream() const { return m_localMuteRemoteVideoSream; }
    // The local user switched this participant's video off (YES) or on.
    void setLocalMuteRemoteVideoSream(bool off);
    std::int64_t networkQuality() const { return m_networkQuality; }
    void setNetworkQuality(std::int64_t quality);

    void clickShadowButton(platform::Button& button);

private:
    void setupSubViews();
    void layoutSubViews();
    bool isInChildWindow() const { return m_layoutMode == kLayoutInChildWindow; }
    // The video-off panel with its sign shown or not; the placeholder and
    // the video are hidden.
    void showVideoOffPanel(bool showSign);
    // The own camera or the local switch turned the video off.
    void showSwitchedOffVideo();
    // The size mode of the child window holding the tile; -1 outside one.
    std::int64_t childWindowLayoutMode() const;

    std::string m_userID;
    std::int64_t m_indentityType { 0 };
    std::int64_t m_layoutMode { kLayoutBig };
    std::int64_t m_restoreMode { 1 };
    std::weak_ptr<ZRVideoCanvasDelegate> m_cDelegate;
    std::int64_t m_networkQuality { 0 };
    bool m_muteVideoStream { false };
    bool m_remoteMuteVideoStream { false };
    bool m_localMuteRemoteVideoSream { false };

    std::shared_ptr<platform::View> m_videoView;
    std::shared_ptr<platform::ImageView> m_placeholderView;
    std::shared_ptr<platform::View> m_disableVideoView;
    std::shared_ptr<platform::ImageView> m_videoTipImageView;
    std::shared_ptr<platform::ImageView> m_networkingStatusImage;
    std::shared_ptr<platform::Button> m_shadowButton;
};
