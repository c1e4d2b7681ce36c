/*
 * Builds plain push buttons from a frame, or from a title, image and action in one call.
 */
#include "rooms/classroom/YBCustomButton.h"

#include "platform/ui/Image.h"

using namespace platform;

YBCustomButton::YBCustomButton(Rect frame)
    : PlainToggleButton(frame)
{
}

std::shared_ptr<YBCustomButton> YBCustomButton::buttonWithTitle(
    const std::string& title, std::shared_ptr<Image> image, Action action)
{
    auto button = create<YBCustomButton>();
    button->setTitle(title);
    button->setImage(std::move(image));
    // Without an image, the button lays out its title alone.
    button->setImagePosition(button->image() ? ImagePosition::ImageLeft : ImagePosition::NoImage);
    button->setAction(std::move(action));
    return button;
}
