#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class ImageView;
}
class CRUserInfoView;

// Stands in for a participant whose tile is elsewhere: in the lecturer's slot
// of the strip, and over the sharer's own tile in the participant column. A
// black view with the host picture and an info bar; only the microphone
// flag changes what it shows, the others are kept for the owner.
class CRPlaceholderView : public platform::View {
public:
    explicit CRPlaceholderView(platform::Rect frame = {});
    void initialize() override;
    std::string className() const override { return "CRPlaceholderView"; }
    bool isFlipped() const override { return true; }

    std::shared_ptr<CRUserInfoView> infoView();
    std::shared_ptr<platform::ImageView> lecturerImageView();
    void configUI();

    bool isMuteAudio() const { return m_isMuteAudio; }
    // Shows the microphone state on the info bar's button.
    void setIsMuteAudio(bool mute);

    bool isLecturer() const { return m_isLecturer; }
    void setIsLecturer(bool lecturer) { m_isLecturer = lecturer; }
    bool isOwner() const { return m_isOwner; }
    void setIsOwner(bool owner) { m_isOwner = owner; }
    bool isRemoteMuteAudio() const { return m_isRemoteMuteAudio; }
    void setIsRemoteMuteAudio(bool mute) { m_isRemoteMuteAudio = mute; }
    bool isMuteVideo() const { return m_isMuteVideo; }
    void setIsMuteVideo(bool mute) { m_isMuteVideo = mute; }
    bool isRemoteMuteVideo() const { return m_isRemoteMuteVideo; }
    void setIsRemoteMuteVideo(bool mute) { m_isRemoteMuteVideo = mute; }
    bool isVisible() const { return m_isVisible; }
    void setIsVisible(bool visible) { m_isVisible = visible; }
    const std::optional<std::string>& currentUserID() const { return m_currentUserID; }
    void setCurrentUserID(const std::optional<std::string>& userID) { m_currentUserID = userID; }

private:
    bool m_isLecturer { false };
    bool m_isOwner { false };
    bool m_isMuteAudio { false };
    bool m_isRemoteMuteAudio { false };
    bool m_isMuteVideo { false };
    bool m_isRemoteMuteVideo { false };
    bool m_isVisible { false };
    std::shared_ptr<CRUserInfoView> m_infoView;
    std::shared_ptr<platform::ImageView> m_lecturerImageView;
    std::optional<std::string> m_currentUserID;
};
