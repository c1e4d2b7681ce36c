#include "whiteboard/Brush/ScrollableCanvas.h"

void ScrollableCanvas::setUpEngine()
{
    Canvas::setUpEngine();
    // Taken after the base set-up, so the content starts at the size of the bounds.
    m_contentSize = bounds().size;
}

void ScrollableCanvas::setMaxScale(double maxScale)
{
    m_maxScale = maxScale;
    if (zoom() > maxScale) {
        setZoom(maxScale);
        setScale(maxScale);
        redrawContent();
    }
}
