#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace platform {

class Image;

enum class ImageScaling { ProportionallyDown = 0, AxesIndependently = 1, None = 2, ProportionallyUpOrDown = 3 };

// Shows an image, centred and scaled by its scaling rule.
class ImageView : public View {
public:
    using View::View;
    static std::shared_ptr<ImageView> withImage(std::shared_ptr<Image> image);

    std::string className() const override { return "ImageView"; }
    std::shared_ptr<Image> image() const { return m_image; }
    void setImage(std::shared_ptr<Image> image);
    ImageScaling imageScaling() const { return m_scaling; }
    void setImageScaling(ImageScaling scaling);
    // Where the image lands in the view's bounds.
    Rect imageRect() const;

    Size intrinsicContentSize() const override;
    void draw(Painter& painter, const Rect& dirtyRect) override;
    bool drawsContentAt(Point point) const override;

private:
    std::shared_ptr<Image> m_image;
    ImageScaling m_scaling { ImageScaling::ProportionallyDown };
};

} // namespace platform
