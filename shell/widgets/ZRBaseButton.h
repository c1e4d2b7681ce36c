#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/TrackingArea.h"

#include <memory>
#include <string>

// The hover button of the control bars, tool bars and tiles: its layer turns
// black while the pointer is over it (when it counts as usable), it keeps two
// flags for its owner, and every pointer entry is stored in the classroom
// state, so that a later screen share can find the screen the user works on.
class ZRBaseButton : public platform::Button {
public:
    static constexpr unsigned kTrackingOptions
        = platform::TrackingOptions::MouseEnteredAndExited | platform::TrackingOptions::ActiveInKeyWindow;

    explicit ZRBaseButton(platform::Rect frame = {});
    // The titled-button constructor: title, image and action in one call.
    static std::shared_ptr<ZRBaseButton> buttonWithTitle(
        const std::string& title, std::shared_ptr<platform::Image> image, platform::Action action);
    void initialize() override;
    std::string className() const override { return "ZRBaseButton"; }

    // The pointer is inside the button.
    bool mouseIn() const { return m_mouseIn; }
    void setMouseIn(bool inside) { m_mouseIn = inside; }
    // The hover background shows only while this is set; a change shows at
    // the next entry or exit.
    bool customEnable() const { return m_customEnable; }
    void setCustomEnable(bool enable) { m_customEnable = enable; }
    // The owner's on/off state of the button (muted or not, ...).
    bool customStatus() const { return m_customStatus; }
    void setCustomStatus(bool status) { m_customStatus = status; }
    // Set by the owner while something the button started is pending; the
    // owner's click handler returns at once while it is set.
    bool ignoresClick() const { return m_ignoresClick; }
    void setIgnoresClick(bool ignores) { m_ignoresClick = ignores; }

    // Replaces the button's own tracking area with one over its bounds now.
    void updateTrackingAreas() override;
    void mouseEntered(const platform::Event& event) override;
    void mouseExited(const platform::Event& event) override;

private:
    void updateBackgroundForOwner();

    bool m_mouseIn { false };
    bool m_customEnable { true };
    bool m_customStatus { false };
    bool m_ignoresClick { false };
    std::shared_ptr<platform::TrackingArea> m_trackingArea;
};
