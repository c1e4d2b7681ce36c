#pragma once

#include <memory>
#include <vector>

namespace platform {

class RtcVideoSurfaceSource;
class RtcVideoSurfaceView;
class View;

// The surfaces an engine has put into the views bound as render views.
// Main thread only; the views own their surfaces, this set holds them weakly.
class RtcVideoSurfaceSet {
public:
    // Puts a surface drawing from `source` into each of `bound` that has
    // none, and takes the surfaces out of views no longer bound.
    void sync(const std::vector<std::shared_ptr<View>>& bound, const std::weak_ptr<const RtcVideoSurfaceSource>& source);
    void removeAll();
    // Asks every surface to draw again.
    void refresh();
    // Asks only the surface inside `bound` to draw again: a new picture of
    // one user redraws his tile, not every tile.
    void refresh(const View* bound);

private:
    std::vector<std::weak_ptr<RtcVideoSurfaceView>> m_surfaces;
};

} // namespace platform
