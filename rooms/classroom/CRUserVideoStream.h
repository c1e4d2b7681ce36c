#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class ImageView;
}
class CRUserInfoView;

// One participant's classroom tile: the view the media service draws the
// video into, a status picture in its place while the video is off or not
// yet arriving, and the info bar on top. Its flags decide what shows, how
// the video is fitted (cropped to fill or letterboxed to fit), which of the
// user's two streams is received and whether it is received at all. A
// double click on an ordinary tile with video asks the room to make that
// user the lecturer.
class CRUserVideoStream : public platform::View {
public:
    explicit CRUserVideoStream(platform::Rect frame = {});
    void initialize() override;
    std::string className() const override { return "CRUserVideoStream"; }
    bool isFlipped() const override { return true; }

    std::shared_ptr<platform::View> streamView();
    std::shared_ptr<CRUserInfoView> infoView();
    std::shared_ptr<platform::ImageView> videoStatusImageView();
    void configUI();

    const std::optional<std::string>& userID() const { return m_userID; }
    void setUserID(const std::optional<std::string>& userID) { m_userID = userID; }
    bool isOwner() const { return m_isOwner; }
    void setIsOwner(bool owner) { m_isOwner = owner; }
    bool isLecturer() const { return m_isLecturer; }
    bool isMuteAudio() const { return m_isMuteAudio; }
    bool isMuteVideo() const { return m_isMuteVideo; }
    bool isRemoteMuteVideo() const { return m_isRemoteMuteVideo; }
    bool isVisible() const { return m_isVisible; }
    bool isSharer() const { return m_isSharer; }

    // The big lecturer view: fit rendering and the high stream; otherwise
    // fill and the low stream (high in the grid, for the own tile and for
    // the sharer).
    void setIsLecturer(bool lecturer);
    // Video off at this end (own camera, or all remote videos switched off).
    void setIsMuteVideo(bool mute);
    // The remote user switched their own video off.
    void setIsRemoteMuteVideo(bool mute);
    void setIsMuteAudio(bool mute);
    // Off stops receiving the user's video (never the own tile's) and hides the tile.
    void setIsVisible(bool visible);
    // The sharer's picture is fitted whole and received in high quality.
    void setIsSharer(bool sharer);
    void updateStatusImageForLoading();
    void updateShareList(bool listRow);
    // The flags back to their start values; nothing shown changes.
    void resetStatusForUser();

    void mouseDown(const platform::Event& event) override;

private:
    bool videoIsOff() const { return m_isMuteVideo || m_isRemoteMuteVideo; }
    void showVideoState();
    std::uint64_t mediaUid() const;

    bool m_isLecturer { false };
    bool m_isOwner { false };
    bool m_isMuteAudio { false };
    bool m_isMuteVideo { false };
    bool m_isRemoteMuteVideo { false };
    bool m_isVisible { true };
    bool m_isSharer { false };
    std::shared_ptr<platform::View> m_streamView;
    std::shared_ptr<CRUserInfoView> m_infoView;
    std::optional<std::string> m_userID;
    std::shared_ptr<platform::ImageView> m_videoStatusImageView;
};
