#pragma once

#include "platform/ui/View.h"
#include "rooms/small_class/SmallClassUsers.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class ImageView;
}
class KWLabel;
class YBCanvas;
class ZRBaseButton;

// One participant's tile in the small-class room: the participant's video
// (or a status image in its place) under a translucent bar with the
// microphone button, the name and the network icon. The container gives it
// its size and picks the video-tile or the name-list arrangement. The tile
// owns the participant's video surface, which the room lends to the big view.
//
// It reports to the room through notifications: a double click
// ("User_Stream_Double_Click_Key"), the teacher's press on another
// participant's microphone ("User_Stream_Click_Mute_Key") and every change of
// its display flag ("User_Stream_Shutup_TurnPage_Key").
class YBUserVideoStream : public platform::View {
public:
    explicit YBUserVideoStream(platform::Rect frame = {});
    void initialize() override;
    std::string className() const override { return "YBUserVideoStream"; }
    bool isFlipped() const override { return true; }

    // === Arrangement
    // The name-list row (true) or the video tile (false); the stored video
    // status is applied again afterwards.
    void updateListStatusLayout(bool listStatus);

    // === The surface
    // Takes `canvas` back as the tile's own surface and lays it in.
    void updateLayoutForChange(const std::shared_ptr<YBCanvas>& canvas, bool hidden);
    // Restores the stacking of the subviews with the surface at the bottom,
    // over the whole tile, and hides the status image.
    void displayStream();
    // True shows the video, false the status image.
    void displayPlaceholderVideoStream(bool showVideo);

    // === Status
    std::int64_t videoStatusType() const { return m_videoStatusType; }
    void setVideoStatusType(std::int64_t type);
    bool remoteVideoStatus() const { return m_remoteVideoStatus; }
    void setRemoteVideoStatus(bool muted);
    // The participant's video is shown elsewhere (the big view).
    bool hostStatus() const { return m_hostStatus; }
    void setHostStatus(bool host);
    // The tile is the local sharer's during the share.
    bool isDistributors() const { return m_isDistributors; }
    void setIsDistributors(bool distributing);
    // Shown and counted as displayed; a change is posted to the room.
    bool displayStatus() const { return m_displayStatus; }
    void setDisplayStatus(bool displayed);
    bool isMuteAudio() const { return m_isMuteAudio; }
    void setIsMuteAudio(bool muted);
    std::int64_t networkQuality() const { return m_networkQuality; }
    void setNetworkQuality(std::int64_t quality);
    // Set while the local camera is off, cleared at its first frame; nothing
    // shown depends on it.
    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool loading) { m_isLoading = loading; }

    const std::optional<std::string>& userID() const { return m_userID; }
    void setUserID(std::optional<std::string> userID) { m_userID = std::move(userID); }

    // === Subviews
    const std::shared_ptr<YBCanvas>& userCanvas() const { return m_userCanvas; }
    const std::shared_ptr<YBCanvas>& tempCanvas() const { return m_tempCanvas; }
    const std::shared_ptr<platform::View>& bottomView() const { return m_bottomView; }
    const std::shared_ptr<KWLabel>& nameLabel() const { return m_nameLabel; }
    const std::shared_ptr<ZRBaseButton>& voiceButton() const { return m_voiceButton; }
    const std::shared_ptr<platform::ImageView>& statusImageView() const { return m_statusImageView; }
    const std::shared_ptr<platform::ImageView>& imageViewEnter() const { return m_imageViewEnter; }

    // === User actions
    void clickVoiceButton(ZRBaseButton& button);
    // A double click asks the room to show this participant big; no press
    // climbs on to the container.
    void mouseDown(const platform::Event& event) override;

private:
    void configUI();
    // Places the status image and the bar for the row or the tile.
    void arrange(bool listStatus);
    void addSubviewsInStackingOrder();
    void pinCanvasToEdges();
    void showStatusImage(const char* imageName);
    void showVideo();
    void hideCanvases(bool hidden);

    bool m_displayStatus { false };
    bool m_hostStatus { false };
    bool m_remoteVideoStatus { false };
    bool m_isMuteAudio { false };
    bool m_isDistributors { false };
    bool m_isLoading { false };
    std::optional<std::string> m_userID;
    std::shared_ptr<YBCanvas> m_userCanvas;
    std::int64_t m_networkQuality { 0 };
    std::shared_ptr<platform::View> m_bottomView;
    std::shared_ptr<KWLabel> m_nameLabel;
    std::shared_ptr<ZRBaseButton> m_voiceButton;
    std::shared_ptr<platform::ImageView> m_statusImageView;
    std::shared_ptr<platform::ImageView> m_imageViewEnter;
    std::int64_t m_videoStatusType { VideoStatusType::Video };
    std::shared_ptr<YBCanvas> m_tempCanvas;
};
