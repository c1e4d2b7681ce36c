#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/TrackingArea.h"

#include <memory>
#include <string>

// The plain push button of the page arrows and of the participant columns'
// mode and page buttons: no hover highlight (its background stays clear
// whatever the pointer does) and two flags that only its owner reads.
class YBCustomButton : public platform::Button {
public:
    static constexpr unsigned kTrackingOptions
        = platform::TrackingOptions::MouseEnteredAndExited | platform::TrackingOptions::ActiveInKeyWindow;

    explicit YBCustomButton(platform::Rect frame = {});
    // The titled-button constructor: title, image and action in one call.
    static std::shared_ptr<YBCustomButton> buttonWithTitle(
        const std::string& title, std::shared_ptr<platform::Image> image, platform::Action action);
    void initialize() override;
    std::string className() const override { return "YBCustomButton"; }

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
