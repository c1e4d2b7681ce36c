#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace platform {

class RtcVideoSurfaceSource;

// What the media kit puts into a view bound as a render view: a view
// filling it, behind its other subviews, that draws the picture its engine
// has for the bound view (the local camera or a remote user's video) and
// nothing while there is none. Clicks pass through it to the bound view.
class RtcVideoSurfaceView final : public View {
public:
    explicit RtcVideoSurfaceView(std::weak_ptr<const RtcVideoSurfaceSource> source);
    std::string className() const override { return "RtcVideoSurfaceView"; }

    std::shared_ptr<View> hitTest(Point) override { return nullptr; }
    void draw(Painter& painter, const Rect& dirtyRect) override;

private:
    std::weak_ptr<const RtcVideoSurfaceSource> m_source;
};

} // namespace platform
