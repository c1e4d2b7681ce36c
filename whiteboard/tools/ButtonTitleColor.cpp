/*
 * Replaces a button's title text and gives the whole title one colour and centred alignment.
 */
#include "whiteboard/tools/ButtonTitleColor.h"

#include "platform/ui/Button.h"

void setButtonTitleColor(platform::Button& button, const std::string& title, const platform::Color& color)
{
    platform::TextAttributes attributes;
    attributes.foregroundColor = color;
    attributes.paragraphStyle = platform::ParagraphStyle { platform::TextAlignment::Center };
    // The edit starts from the current attributed title, so its other attributes carry over. The
    // new attributes then cover 0 to the length after the string is replaced.
    platform::AttributedString text = button.attributedTitle();
    text.setString(title);
    text.addAttributes(attributes, 0, text.length());
    button.setAttributedTitle(text);
}
