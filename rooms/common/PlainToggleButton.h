#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/TrackingArea.h"

#include <memory>

// A push button with no hover highlight (its background stays clear whatever
// the pointer does) and two flags that only its owner reads: the page arrows
// and the participant columns' mode and page buttons of every room.
class PlainToggleButton : public platform::Button {
public:
    static constexpr unsigned kTrackingOptions
        = platform::TrackingOptions::MouseEnteredAndExited | platform::TrackingOptions::ActiveInKeyWindow;

    explicit PlainToggleButton(platform::Rect frame = {});
    void initialize() override;

    bool customStatus() const { return m_customStatus; }
    void setCustomStatus(bool status) { m_customStatus = status; }
    // While set, the owner's action handler drops the press; the button
    // itself still sends it.
    bool ignoresClick() const { return m_ignoresClick; }
    void setIgnoresClick(bool ignores) { m_ignoresClick = ignores; }

    // One tracking area over the current bounds, replacing the last one.
    void updateTrackingAreas() override;
    void mouseEntered(const platform::Event& event) override;
    void mouseExited(const platform::Event& event) override;
    void updateBackgroundForOwner();

private:
    bool m_customStatus { false };
    bool m_ignoresClick { false };
    std::shared_ptr<platform::TrackingArea> m_trackingArea;
};
