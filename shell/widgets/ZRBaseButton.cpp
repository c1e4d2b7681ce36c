/*
 * A hover-highlight button. Its tracking area reports pointer entry and exit, which set the inside
 * flag and repaint the layer black or clear. Each entry also hands a copy of the event to the
 * shared room-state manager.
 */
#include "shell/widgets/ZRBaseButton.h"

#include "platform/ui/Event.h"
#include "platform/ui/TrackingArea.h"
#include "services/roomstate/CROperationManager.h"

using namespace platform;

ZRBaseButton::ZRBaseButton(Rect frame)
    : Button(frame)
{
}

std::shared_ptr<ZRBaseButton> ZRBaseButton::buttonWithTitle(
    const std::string& title, std::shared_ptr<Image> image, Action action)
{
    auto button = create<ZRBaseButton>();
    button->setTitle(title);
    button->setImage(std::move(image));
    // Without an image the position is NoImage, so only the title is laid out.
    button->setImagePosition(button->image() ? ImagePosition::ImageLeft : ImagePosition::NoImage);
    button->setAction(std::move(action));
    return button;
}

void ZRBaseButton::initialize()
{
    Button::initialize();
    m_mouseIn = false;
    m_customEnable = true;
    // Called here so that the button tracks the pointer from the start, before any layout asks for
    // new areas.
    updateTrackingAreas();
}

void ZRBaseButton::updateTrackingAreas()
{
    Button::updateTrackingAreas();
    // The old area is removed first, so the button holds one area of its own at a time.
    if (m_trackingArea)
        removeTrackingArea(m_trackingArea);
    m_trackingArea = create<TrackingArea>(bounds(), kTrackingOptions, weakAs<Responder>());
    addTrackingArea(m_trackingArea);
}

void ZRBaseButton::mouseEntered(const Event& event)
{
    m_mouseIn = true;
    // The event is copied into a shared pointer so that the manager can keep it after this call.
    CROperationManager::shareManager()->setEventMouseClick(std::make_shared<const Event>(event));
    updateBackgroundForOwner();
}

void ZRBaseButton::mouseExited(const Event&)
{
    m_mouseIn = false;
    updateBackgroundForOwner();
}

void ZRBaseButton::updateBackgroundForOwner()
{
    // The layer is black only while the pointer is inside and customEnable is set; if either is
    // false, the background is clear.
    layer().setBackgroundColor(m_mouseIn && m_customEnable ? Color::black() : Color::clear());
    setNeedsDisplay();
}
