/*
 * Draws and drives a push button: setters store a value, invalidate the intrinsic size when it
 * changes what is measured, and request a redraw. intrinsicContentSize() and draw() lay out the
 * title and image the same way, side by side with a 4-point gap or stacked with a 2-point gap
 * depending on the image position. draw() also picks the alternate title and image while pressed
 * or switched on, fades a disabled button and mirrors positions for flipped coordinates.
 * completeClick() updates the state for the toggling types before sending the action, so the
 * action sees the new state.
 */
#include "platform/ui/Button.h"

#include "platform/ui/Image.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextLayout.h"

#include <algorithm>
#include <cmath>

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
    // The image shows on the title's left only when one was given.
    button->setImagePosition(button->image() ? ImagePosition::ImageLeft : ImagePosition::NoImage);
    button->setAction(std::move(action));
    return button;
}

void Button::setTitle(const std::string& title)
{
    m_title = title;
    // Dropping the attributed title makes attributedTitle() build one from the new plain text.
    m_attributedTitle.reset();
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void Button::setAlternateTitle(const std::string& title)
{
    // Only a redraw: the intrinsic size is measured from the main title and image, never the
    // alternate ones.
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

void Button::setButtonType(ButtonType type)
{
    m_buttonType = type;
    // A momentary-change button shows its alternate title and image while
    // pressed; the others are pushed in.
    m_highlightsBy = type == ButtonType::MomentaryChange
        ? CellMask::Contents
        : CellMask::PushIn | CellMask::ChangeGray | CellMask::ChangeBackground;
    setNeedsDisplay();
}

void Button::setHighlightsBy(unsigned mask)
{
    m_highlightsBy = mask;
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

void Button::setFont(const Font& font)
{
    m_font = font;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

AttributedString Button::attributedTitle() const
{
    if (m_attributedTitle)
        return *m_attributedTitle;
    TextAttributes attributes;
    attributes.font = m_font;
    attributes.foregroundColor = Color::black();
    // Centred and cut with an ellipsis at the tail when it does not fit.
    attributes.paragraphStyle = ParagraphStyle { TextAlignment::Center, LineBreakMode::TruncateTail };
    return AttributedString(m_title, attributes);
}

void Button::setAttributedTitle(const AttributedString& title)
{
    m_title = title.string();
    m_attributedTitle = title;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

Size Button::intrinsicContentSize() const
{
    // Example: a 40×16 title with a 16×16 image on the left gives 40+16+4 = 60 by 16; bordered,
    // that is 84 by max(21, 20) = 21. With the image above it is 40 by 16+16+2 = 34, bordered 64
    // by 38.
    Size text = m_imagePosition == ImagePosition::ImageOnly ? Size {} : sizeOfText(attributedTitle());
    Size image = (m_image && m_imagePosition != ImagePosition::NoImage) ? m_image->size() : Size {};
    bool column = m_imagePosition == ImagePosition::ImageAbove || m_imagePosition == ImagePosition::ImageBelow;
    double width = column ? std::max(text.width, image.width) : text.width + image.width + (text.width > 0 && image.width > 0 ? 4 : 0);
    double height = column ? text.height + image.height + (text.height > 0 && image.height > 0 ? 2 : 0)
                           : std::max(text.height, image.height);
    if (m_bordered)
        return { std::ceil(width + 24), std::max(21.0, std::ceil(height + 4)) };
    return { std::ceil(width), std::ceil(height) };
}

void Button::draw(Painter& painter, const Rect&)
{
    Rect box = bounds();
    bool pressed = isHighlighted();
    // Any of the three push-style bits darkens the press; Contents alone only swaps the content.
    bool pushedIn = pressed && (m_highlightsBy & (CellMask::PushIn | CellMask::ChangeGray | CellMask::ChangeBackground));
    if (m_bordered) {
        Rect bezel = box.insetBy(1, 1);
        painter.fillRoundedRect(bezel, 5, 5, pushedIn ? Color::grey(0.82) : Color::white());
        painter.strokeRoundedRect(bezel, 5, 5, Color::grey(0.7), 1);
    }
    // Toggle and push-on-push-off buttons also show the alternate content while their state is on,
    // not just while held.
    bool alternate = (pressed && (m_highlightsBy & CellMask::Contents))
        || (m_state == StateOn && (m_buttonType == ButtonType::Toggle || m_buttonType == ButtonType::PushOnPushOff));
    auto image = (alternate && m_alternateImage) ? m_alternateImage : m_image;
    AttributedString title = attributedTitle();
    // setString keeps the attributes of the title's start, so the alternate title takes the main
    // title's font and look.
    if (alternate && !m_alternateTitle.empty())
        title.setString(m_alternateTitle);
    bool showImage = image && m_imagePosition != ImagePosition::NoImage;
    bool showTitle = !title.empty() && m_imagePosition != ImagePosition::ImageOnly;
    double fade = isEnabled() ? 1.0 : 0.5;
    Size text = showTitle ? sizeOfText(title) : Size {};
    Size picture = showImage ? image->size() : Size {};
    if (showImage && !showTitle) {
        // Scale down to fit, keeping the proportions.
        double factor = std::min({ 1.0, box.width() / std::max(picture.width, 1.0), box.height() / std::max(picture.height, 1.0) });
        picture = { picture.width * factor, picture.height * factor };
    }
    bool column = m_imagePosition == ImagePosition::ImageAbove || m_imagePosition == ImagePosition::ImageBelow;
    double gap = showImage && showTitle ? (column ? 2 : 4) : 0;
    double contentWidth = column ? std::max(text.width, picture.width) : text.width + picture.width + gap;
    double contentHeight = column ? text.height + picture.height + gap : std::max(text.height, picture.height);
    // Button coordinates grow upwards.
    double left = (box.width() - contentWidth) / 2;
    double bottom = (box.height() - contentHeight) / 2;
    Point imageOrigin, textOrigin;
    // Upward y means the item placed at `bottom` is the lower one: text under the image for
    // ImageAbove, the image under the text for ImageBelow.
    switch (m_imagePosition) {
    case ImagePosition::ImageAbove:
        textOrigin = { (box.width() - text.width) / 2, bottom };
        imageOrigin = { (box.width() - picture.width) / 2, bottom + text.height + gap };
        break;
    case ImagePosition::ImageBelow:
        imageOrigin = { (box.width() - picture.width) / 2, bottom };
        textOrigin = { (box.width() - text.width) / 2, bottom + picture.height + gap };
        break;
    case ImagePosition::ImageRight:
        textOrigin = { left, (box.height() - text.height) / 2 };
        imageOrigin = { left + text.width + gap, (box.height() - picture.height) / 2 };
        break;
    case ImagePosition::ImageOverlaps:
        imageOrigin = { (box.width() - picture.width) / 2, (box.height() - picture.height) / 2 };
        textOrigin = { (box.width() - text.width) / 2, (box.height() - text.height) / 2 };
        break;
    // Covers ImageLeft and also NoImage and ImageOnly, where the missing item has zero size and
    // the gap is 0, so the shown one is centred.
    default:
        imageOrigin = { left, (box.height() - picture.height) / 2 };
        textOrigin = { left + picture.width + gap, (box.height() - text.height) / 2 };
        break;
    }
    // Mirrors each origin inside the box so the same layout holds when y grows downwards.
    if (isFlipped()) {
        imageOrigin.y = box.height() - imageOrigin.y - picture.height;
        textOrigin.y = box.height() - textOrigin.y - text.height;
    }
    if (showImage)
        painter.drawImage(*image, { imageOrigin, picture }, fade);
    if (showTitle) {
        // The image takes the fade directly; the text is faded through a transparency layer
        // instead.
        if (fade < 1)
            painter.beginTransparencyLayer(fade);
        painter.drawText(title, textOrigin);
        if (fade < 1)
            painter.endTransparencyLayer();
    }
    // A borderless button shows its press as a darker shade over itself.
    if (pushedIn && !m_bordered)
        painter.fillRoundedRect(box, 4, 4, Color::grey(0, 0.18));
}

void Button::completeClick()
{
    switch (m_buttonType) {
    case ButtonType::PushOnPushOff:
    case ButtonType::Toggle:
    case ButtonType::Switch:
    case ButtonType::OnOff:
        // These types flip between on and off on each completed click.
        setState(m_state == StateOn ? StateOff : StateOn);
        break;
    case ButtonType::Radio:
        // A radio button only turns on here; clicking it again leaves it on.
        setState(StateOn);
        break;
    default:
        break;
    }
    // Sent for every type, momentary ones included, after any state change.
    sendAction();
}

} // namespace platform
