#include "whiteboard/Brush/SelectionFrameView.h"

#include "platform/ui/Painter.h"

void SelectionFrameView::draw(platform::Painter& painter, const platform::Rect&)
{
    // The rectangle is inset by half a point so the one-point line, centred on the path, lies
    // wholly within the bounds.
    painter.strokeRect(bounds().insetBy(0.5, 0.5), platform::Color::black(), 1);
}
