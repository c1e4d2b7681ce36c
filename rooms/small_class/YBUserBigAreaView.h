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

// The one participant shown large in the small-class room's lecturer
// layout. It owns no video of its own: the room lays the participant's
// surface (taken from the tile) over the whole view, and the view puts a
// centred status image, the network icon (top right) and the name (bottom
// left) over it.
class YBUserBigAreaView : public platform::View {
public:
    explicit YBUserBigAreaView(platform::Rect frame = {});
    void initialize() override;
    std::string className() const override { return "YBUserBigAreaView"; }

    // === What is seen
    std::int64_t videoStatusType() const { return m_videoStatusType; }
    void setVideoStatusType(std::int64_t type);
    // The participant switched the camera off at the source.
    bool remoteVideoStatus() const { return m_remoteVideoStatus; }
    void setRemoteVideoStatus(bool muted);
    // Quality 0 to 6 picks the network icon; other values only are stored.
    std::int64_t networkQuality() const { return m_networkQuality; }
    void setNetworkQuality(std::int64_t quality);

    // === The surface
    // Lays `canvas` in (taking it from its tile) with the given hidden flag.
    void updateLayoutForChange(const std::shared_ptr<YBCanvas>& canvas, bool hidden);
    // Lays the current surface under the status image, icon and name,
    // covering the whole view; the status image is hidden until the next
    // status change.
    void displayStream();
    const std::shared_ptr<YBCanvas>& tempCanvas() const { return m_tempCanvas; }
    void setTempCanvas(std::shared_ptr<YBCanvas> canvas) { m_tempCanvas = std::move(canvas); }

    // === Who is shown (set by the room)
    const std::optional<std::string>& userId() const { return m_userId; }
    void setUserId(std::optional<std::string> userId) { m_userId = std::move(userId); }
    // Cleared by the room at the first local frame; nothing shown depends on it.
    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool loading) { m_isLoading = loading; }

    // === Subviews
    const std::shared_ptr<platform::ImageView>& imageViewEnter() const { return m_imageViewEnter; }
    const std::shared_ptr<platform::ImageView>& networkingStatusImage() const { return m_networkingStatusImage; }
    const std::shared_ptr<KWLabel>& nameLabel() const { return m_nameLabel; }

private:
    void configUI();
    void layoutSubs();
    void showStatusImage(const char* imageName);
    void showVideo();
    void setCanvasHidden(bool hidden);

    bool m_remoteVideoStatus { false };
    bool m_isLoading { false };
    std::shared_ptr<platform::ImageView> m_networkingStatusImage;
    std::shared_ptr<KWLabel> m_nameLabel;
    std::optional<std::string> m_userId;
    std::int64_t m_networkQuality { 0 };
    std::shared_ptr<platform::ImageView> m_imageViewEnter;
    std::shared_ptr<YBCanvas> m_tempCanvas;
    std::int64_t m_videoStatusType { VideoStatusType::Video };
};
