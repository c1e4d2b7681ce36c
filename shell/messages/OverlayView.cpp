/*
 * Draws the timed message. beginOverlayWithLabel measures the text, sizes the dark box from that,
 * unhides the view and asks for a redraw. draw paints the box and the text, both centred in the
 * bounds, but only while the overlay flag is set; endOverlay clears the flag and hides the view.
 * The font size and the largest measuring box come from the string table, falling back to 16 and
 * 400 by 300.
 */
#include "shell/messages/OverlayView.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextLayout.h"

using namespace platform;

namespace {

constexpr double kBoxPadding = 50;
constexpr double kCornerRadius = 4;
constexpr unsigned kMeasureOptions = StringDrawing::UsesLineFragmentOrigin | StringDrawing::UsesFontLeading;

// A number the string table holds as text; a missing or unreadable entry
// falls back so that a broken table still shows a readable message.
double localizedNumber(std::string_view key, double fallback)
{
    // Any value not above zero takes the fallback. For example, an entry of "18" gives 18, and an
    // entry giving 0 gives the fallback.
    double value = leadingDouble(localized(key));
    return value > 0 ? value : fallback;
}

} // namespace

OverlayView::OverlayView(Rect frame)
    : View(frame)
{
    // Starting hidden means adding the view to a window shows nothing until beginOverlayWithLabel
    // runs.
    setHidden(true);
}

void OverlayView::beginOverlayWithLabel(const std::string& text)
{
    m_labelString = text;
    Rect measured = measuredLabel();
    // Example: text measured at 120 by 20 gives a 170 by 70 box, which is 25 points of margin on
    // each side.
    m_labelSize = { measured.width() + kBoxPadding, measured.height() + kBoxPadding };
    m_isOverlay = true;
    setHidden(false);
    setNeedsDisplay();
}

void OverlayView::endOverlay()
{
    m_isOverlay = false;
    setHidden(true);
}

void OverlayView::draw(Painter& painter, const Rect& dirtyRect)
{
    // The base view draws first, so the box and the text land on top of it.
    View::draw(painter, dirtyRect);
    if (!m_isOverlay)
        return;
    drawBezel(painter);
    drawLabel(painter);
}

void OverlayView::drawBezel(Painter& painter)
{
    // Centring example: bounds of 800 by 600 and a 170 by 70 box put the box at 315, 265.
    Rect box { (bounds().width() - m_labelSize.width) / 2, (bounds().height() - m_labelSize.height) / 2,
        m_labelSize.width, m_labelSize.height };
    // The saver restores the painter's compositing mode when the function returns.
    PainterStateSaver saver(painter);
    painter.setCompositing(CompositingOperation::SourceOver);
    painter.fillRoundedRect(box, kCornerRadius, kCornerRadius, Color::black().withAlpha(0.8));
}

void OverlayView::drawLabel(Painter& painter)
{
    // The text is measured again with the same font and box as in beginOverlayWithLabel, so it
    // sits centred inside the dark box.
    Rect measured = measuredLabel();
    Rect place { (bounds().width() - measured.width()) / 2, (bounds().height() - measured.height()) / 2,
        measured.width(), measured.height() };
    painter.drawText(styledLabel(), place, kMeasureOptions);
}

AttributedString OverlayView::styledLabel() const
{
    TextAttributes attributes;
    attributes.font = Font::systemFont(localizedNumber("OVERLAY_MSG_FONT_SIZE", 16));
    attributes.foregroundColor = Color::white();
    return AttributedString(m_labelString, attributes);
}

Rect OverlayView::measuredLabel() const
{
    Size box { localizedNumber("OVERLAY_MAX_WIDTH", 400), localizedNumber("OVERLAY_MAX_HEIGHT", 300) };
    return boundingRectForText(styledLabel(), box, kMeasureOptions);
}
