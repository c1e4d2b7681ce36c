#include "platform/ui/Button.h"

namespace platform {

Button::Button(Rect frame)
    : Control(frame)
{
}

std::shared_ptr<Button> Button::withTitle(const std::string& title, std::shared_ptr<Image> image, Action action)
{
    auto button = create<Button>();
    button->setTitle(title);
    button->setImage(std::move(image));
    button->setImagePosition(button->image() ? ImagePosition::ImageLeft : ImagePosition::NoImage);
    button->setAction(std::move(action));
    return button;
}

void Button::setTitle(const std::string& title)
{
    m_title = title;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void Button::setAlternateTitle(const std::string& title)
{
    m_alternateTitle = title;
    setNeedsDisplay();
}

void Button::setImage(std::shared_ptr<Image> image)
{
    m_image = std::move(image);
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void Button::setAlternateImage(std::shared_ptr<Image> image)
{
    m_alternateImage = std::move(image);
    setNeedsDisplay();
}

void Button::setImagePosition(ImagePosition position)
{
    m_imagePosition = position;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void Button::setBezelStyle(int style)
{
    m_bezelStyle = style;
    setNeedsDisplay();
}

void Button::setBordered(bool bordered)
{
    m_bordered = bordered;
    setNeedsDisplay();
}

void Button::setState(int state)
{
    m_state = state;
    setNeedsDisplay();
}

void Button::completeClick()
{
    switch (m_buttonType) {
    case ButtonType::PushOnPushOff:
    case ButtonType::Toggle:
    case ButtonType::Switch:
    case ButtonType::OnOff:
        setState(m_state == StateOn ? StateOff : StateOn);
        break;
    case ButtonType::Radio:
        setState(StateOn);
        break;
    default:
        break;
    }
    sendAction();
}

} // namespace platform
