/*
 * Holds a tracking area's rectangle, options, owner and user info. The link to its view is weak
 * and is set by attach, and an InVisibleRect area measures that view's visible rectangle at each
 * call.
 */
#include "platform/ui/TrackingArea.h"

#include "platform/ui/View.h"

namespace platform {

TrackingArea::TrackingArea(Rect rect, unsigned options, std::weak_ptr<Responder> owner, UserInfo userInfo)
    : m_rect(rect)
    , m_options(options)
    , m_owner(std::move(owner))
    , m_userInfo(std::move(userInfo))
    , m_inside((options & TrackingOptions::AssumeInside) != 0)
{
}

Rect TrackingArea::effectiveRect() const
{
    if (m_options & TrackingOptions::InVisibleRect) {
        auto view = m_view.lock();
        // Once the view is gone, the area covers an empty rectangle.
        return view ? view->visibleRect() : Rect {};
    }
    return m_rect;
}

void TrackingArea::attach(const std::shared_ptr<View>& view) { m_view = view; }

} // namespace platform
