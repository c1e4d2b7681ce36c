#pragma once

#include "platform/ui/TrackingArea.h"
#include "platform/ui/View.h"

// The base of the rooms' video areas: a layer-backed view that hears the
// pointer enter, leave and move over its whole visible area, with a flag its
// owner uses to let one exit event pass unheeded (set before a device menu
// pops up over the area).
class ZRBaseView : public platform::View {
public:
    static constexpr unsigned kTrackingOptions = platform::TrackingOptions::MouseEnteredAndExited
        | platform::TrackingOptions::MouseMoved | platform::TrackingOptions::ActiveAlways
        | platform::TrackingOptions::InVisibleRect;

    explicit ZRBaseView(platform::Rect frame = {});
    void initialize() override;
    std::string className() const override { return "ZRBaseView"; }

    // Read and cleared by subclasses' exit handling; this class never reads it.
    bool ignoreExitedEvent() const { return m_ignoreExitedEvent; }
    void setIgnoreExitedEvent(bool ignore) { m_ignoreExitedEvent = ignore; }

    // Notes the release in the log and keeps it: the release does not climb
    // to the superview. Subclasses call it from their own mouseUp.
    void mouseUp(const platform::Event& event) override;

private:
    bool m_ignoreExitedEvent { false };
};
