#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace platform {

class SimulatedRtcEngine;

// What the simulated media kit puts into a view bound as a render view: a
// view filling it, behind its other subviews, that draws the picture the
// engine holds for the bound view (the local camera's test pattern or a
// remote user's) and nothing while there is none. Clicks pass through it
// to the bound view.
class RtcVideoSurfaceView final : public View {
public:
    explicit RtcVideoSurfaceView(std::weak_ptr<SimulatedRtcEngine> engine);
    std::string className() const override { return "RtcVideoSurfaceView"; }

    std::shared_ptr<View> hitTest(Point) override { return nullptr; }
    void draw(Painter& painter, const Rect& dirtyRect) override;

private:
    std::weak_ptr<SimulatedRtcEngine> m_engine;
};

} // namespace platform
