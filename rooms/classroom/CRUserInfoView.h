#pragma once

#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class ImageView;
}
class KWLabel;
class ZRBaseButton;

// The bar laid over a whole classroom tile: the name on a translucent strip,
// the microphone button (the teacher presses it to mute or unmute that
// participant), the network-quality dot and the teacher badge, which follows
// the language and the tile's place. It has the tile's geometry and the
// lower, names-only geometry of a row in the sharer's participant column.
class CRUserInfoView : public platform::View {
public:
    explicit CRUserInfoView(platform::Rect frame = {});
    void initialize() override;
    std::string className() const override { return "CRUserInfoView"; }
    bool isFlipped() const override { return true; }

    // === Parts, each made when first asked for.
    std::shared_ptr<platform::View> bottomView();
    std::shared_ptr<KWLabel> nameLabel();
    std::shared_ptr<ZRBaseButton> voiceButton();
    std::shared_ptr<platform::ImageView> statusImageView();
    std::shared_ptr<platform::ImageView> tipsImageView();

    void configUI();
    void updateNameLabel(const std::optional<std::string>& name);
    const std::optional<std::string>& currentUserID() const { return m_currentUserID; }
    void setCurrentUserID(const std::optional<std::string>& userID) { m_currentUserID = userID; }
    bool isLecturer() const { return m_isLecturer; }
    // The lecturer's big view keeps no room for the microphone button (unless
    // the local user shares); then the badge is chosen again.
    void setIsLecturer(bool lecturer);
    // Shows the teacher badge on the teacher's bar only: empty during a
    // share, else by language and by the tile's place in the layout.
    void updateTipsImage();
    // On: the names-only row of the participant column; off: the tile's bar.
    void updateShareList(bool listRow);
    std::int64_t networkQuality() const { return m_networkQuality; }
    // Qualities 0 to 6; others are ignored.
    void setNetworkQuality(std::int64_t quality);
    // The microphone button shows the participant muted or not and keeps it
    // as its toggled state, which a teacher's press reads.
    void showMuteAudio(bool mute);
    // Only a teacher, and only on someone else's bar, asks the room to mute
    // ("0") or unmute ("1") that participant.
    void clickVoiceButton(ZRBaseButton& button);

private:
    void layoutTileGeometry();
    void layoutListGeometry();
    void placeBadge(const std::string& image, double width, double height);

    std::shared_ptr<platform::View> m_bottomView;
    std::shared_ptr<KWLabel> m_nameLabel;
    std::shared_ptr<ZRBaseButton> m_voiceButton;
    std::shared_ptr<platform::ImageView> m_statusImageView;
    std::shared_ptr<platform::ImageView> m_tipsImageView;
    std::optional<std::string> m_currentUserID;
    bool m_isLecturer { false };
    std::int64_t m_networkQuality { 0 };
};
