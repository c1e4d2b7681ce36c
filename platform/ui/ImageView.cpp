/*
 * Shows one shared image in a view; imageRect() places it by the scaling rule, and both drawing
 * and hit testing use that rectangle. Changing the image resets the intrinsic size, which is the
 * image's size, and either setter marks the view for redraw.
 */
#include "platform/ui/ImageView.h"

#include "platform/ui/Image.h"
#include "platform/ui/Painter.h"

#include <algorithm>

namespace platform {

std::shared_ptr<ImageView> ImageView::withImage(std::shared_ptr<Image> image)
{
    auto view = create<ImageView>();
    view->setImage(std::move(image));
    if (view->image())
        view->setFrameSize(view->image()->size());
    return view;
}

void ImageView::setImage(std::shared_ptr<Image> image)
{
    m_image = std::move(image);
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void ImageView::setImageScaling(ImageScaling scaling)
{
    m_scaling = scaling;
    setNeedsDisplay();
}

Rect ImageView::imageRect() const
{
    Rect box = bounds();
    if (!m_image)
        return {};
    Size size = m_image->size();
    // An empty image gives an empty rectangle, which also keeps the factors below from dividing by
    // zero.
    if (size.isEmpty())
        return {};
    double factor = 1;
    switch (m_scaling) {
    case ImageScaling::AxesIndependently:
        return box;
    case ImageScaling::None:
        break;
    case ImageScaling::ProportionallyDown:
        // A 200 × 100 image in an 80 × 80 box gives factor min(1, 0.4, 0.8) = 0.4, so it is drawn
        // 80 × 40, placed 20 points down.
        factor = std::min({ 1.0, box.width() / size.width, box.height() / size.height });
        break;
    case ImageScaling::ProportionallyUpOrDown:
        factor = std::min(box.width() / size.width, box.height() / size.height);
        break;
    }
    Size shown { size.width * factor, size.height * factor };
    return { box.x() + (box.width() - shown.width) / 2, box.y() + (box.height() - shown.height) / 2, shown.width,
        shown.height };
}

Size ImageView::intrinsicContentSize() const
{
    return m_image ? m_image->size() : Size { NoIntrinsicMetric, NoIntrinsicMetric };
}

void ImageView::draw(Painter& painter, const Rect&)
{
    if (m_image)
        painter.drawImage(*m_image, imageRect());
}

// A point over the drawn image counts even where the view itself would not.
bool ImageView::drawsContentAt(Point point) const { return imageRect().contains(point) || View::drawsContentAt(point); }

} // namespace platform
