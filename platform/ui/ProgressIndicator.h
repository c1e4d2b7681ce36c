#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/View.h"

namespace platform {

// A spinner. While stopped it draws nothing unless displayedWhenStopped is set.
class ProgressIndicator : public View {
public:
    using View::View;
    ~ProgressIndicator() override;

    std::string className() const override { return "ProgressIndicator"; }
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_animating; }
    bool isDisplayedWhenStopped() const { return m_displayedWhenStopped; }
    void setDisplayedWhenStopped(bool displayed);
    bool usesThreadedAnimation() const { return m_threaded; }
    void setUsesThreadedAnimation(bool threaded) { m_threaded = threaded; }
    // Whether anything is on screen now.
    bool isDisplayed() const { return !isHiddenOrHasHiddenAncestor() && (m_animating || m_displayedWhenStopped); }
    int phase() const { return m_phase; }

    void draw(Painter& painter, const Rect& dirtyRect) override;
    // A spinner that shows nothing takes no clicks: they reach what lies below.
    std::shared_ptr<View> hitTest(Point point) override;
    bool drawsContentAt(Point point) const override;

private:
    bool m_animating { false };
    bool m_displayedWhenStopped { true };
    bool m_threaded { false };
    int m_phase { 0 };
    std::shared_ptr<Timer> m_timer;
};

} // namespace platform
