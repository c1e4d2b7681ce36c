#include "rooms/common/PlainToggleButton.h"

using namespace platform;

PlainToggleButton::PlainToggleButton(Rect frame)
    : Button(frame)
{
}

void PlainToggleButton::initialize()
{
    Button::initialize();
    updateTrackingAreas();
}

void PlainToggleButton::updateTrackingAreas()
{
    // Replaced rather than added to, so a button that changes size does not
    // hear each entry once per old area.
    if (m_trackingArea)
        removeTrackingArea(m_trackingArea);
    m_trackingArea = create<TrackingArea>(bounds(), kTrackingOptions, weakAs<Responder>());
    addTrackingArea(m_trackingArea);
}

void PlainToggleButton::mouseEntered(const Event&) { updateBackgroundForOwner(); }

void PlainToggleButton::mouseExited(const Event&) { updateBackgroundForOwner(); }

void PlainToggleButton::updateBackgroundForOwner()
{
    layer().setBackgroundColor(Color::clear());
    setNeedsDisplay();
}
