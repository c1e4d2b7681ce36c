/*
 * Keeps the video surfaces an engine has put into bound render views in step with the current list
 * of bound views. sync first drops surfaces that have died or whose host is no longer bound,
 * noting which bound views still host one. It then gives each remaining bound view a new surface
 * that fills it and sits behind its other subviews. The refresh calls ask every surface, or the
 * one inside a given host, to draw again.
 */
#include "platform/rtc/RtcVideoSurfaceSet.h"

#include "platform/rtc/RtcVideoSurfaceView.h"

#include <algorithm>

namespace platform {

void RtcVideoSurfaceSet::sync(
    const std::vector<std::shared_ptr<View>>& bound, const std::weak_ptr<const RtcVideoSurfaceSource>& source)
{
    // Null entries never count as bound, so a surface with no superview is removed too.
    auto isBound = [&bound](const std::shared_ptr<View>& view) {
        return view && std::find(bound.begin(), bound.end(), view) != bound.end();
    };

    std::vector<std::shared_ptr<View>> served;
    std::erase_if(m_surfaces, [&](const std::weak_ptr<RtcVideoSurfaceView>& weak) {
        auto surface = weak.lock();
        if (!surface)
            return true;
        auto host = surface->superview();
        if (isBound(host)) {
            served.push_back(host);
            return false;
        }
        // The surface leaves its host before its weak entry is erased, so the view that owns it
        // lets it go.
        surface->removeFromSuperview();
        return true;
    });
    for (const auto& view : bound) {
        // Served views are skipped, so a view listed twice in `bound` still gets only one surface.
        if (!view || std::find(served.begin(), served.end(), view) != served.end())
            continue;
        auto surface = create<RtcVideoSurfaceView>(source);
        // The frame gives the right size at once; the edge constraints keep it filling the view as
        // the view resizes.
        surface->setFrame(view->bounds());
        const auto& subviews = view->subviews();
        // A surface inserted relative to the first existing subview ends up behind all the others.
        if (subviews.empty())
            view->addSubview(surface);
        else
            view->addSubview(surface, false, subviews.front());
        surface->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(view); });
        m_surfaces.push_back(surface);
        served.push_back(view);
    }
}

void RtcVideoSurfaceSet::removeAll()
{
    for (const auto& weak : m_surfaces)
        if (auto surface = weak.lock())
            surface->removeFromSuperview();
    // Clearing also drops the entries whose surfaces have already died.
    m_surfaces.clear();
}

void RtcVideoSurfaceSet::refresh()
{
    for (const auto& weak : m_surfaces)
        if (auto surface = weak.lock())
            surface->setNeedsDisplay();
}

void RtcVideoSurfaceSet::refresh(const View* bound)
{
    if (!bound)
        return;
    for (const auto& weak : m_surfaces)
        if (auto surface = weak.lock(); surface && surface->superview().get() == bound)
            surface->setNeedsDisplay();
}

} // namespace platform
