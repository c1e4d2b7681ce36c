#include "rooms/classroom/YBCustomButton.h"

#include "platform/ui/Image.h"

using namespace platform;

YBCustomButton::YBCustomButton(Rect frame)
    : Button(frame)
{
}

std::shared_ptr<YBCustomButton> YBCustomButton::buttonWithTitle(
    const std::string& title, std::shared_ptr<Image> image, Action action)
{
    auto button = create<YBCustomButton>();
    button->setTitle(title);
    button->setImage(std::move(image));
    button->setImagePosition(button->image() ? ImagePosition::ImageLeft : ImagePosition::NoImage);
    button->setAction(std::move(action));
    return button;
}

void YBCustomButton::initialize()
{
    Button::initialize();
    updateTrackingAreas();
}

void YBCustomButton::updateTrackingAreas()
{
    // Replaced rather than added to, so a button that changes size does not
    // hear each entry once per old area.
    if (m_trackingArea)
        removeTrackingArea(m_trackingArea);
    m_trackingArea = create<TrackingArea>(bounds(), kTrackingOptions, weakAs<Responder>());
    addTrackingArea(m_trackingArea);
}

void YBCustomButton::mouseEntered(const Event&) { updateBackgroundForOwner(); }

void YBCustomButton::mouseExited(const Event&) { updateBackgroundForOwner(); }

void YBCustomButton::updateBackgroundForOwner()
{
    layer().setBackgroundColor(Color::clear());
    setNeedsDisplay();
}
