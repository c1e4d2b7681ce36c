// The window's part of event dispatch: presses, drags, keys, tracking areas
// and cursor rectangles.

#include "platform/ui/Application.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Event.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowFrameView.h"

#include <algorithm>
#include <functional>

namespace platform {

namespace {

// An expired view counts as outside; otherwise the answer is isDescendantOf(ancestor).
bool inside(const std::weak_ptr<View>& weak, const View& ancestor)
{
    auto view = weak.lock();
    return view && view->isDescendantOf(ancestor);
}

// Collects tracking areas in tree order, parent before subviews. `shown` is passed down, so a
// hidden view keeps its whole subtree out even though the walk still visits it; with `visible`
// false at the root nothing is collected.
void collectAreas(View& view, std::vector<std::shared_ptr<TrackingArea>>& areas, bool visible)
{
    bool shown = visible && !view.isHidden();
    if (shown)
        for (auto& area : view.trackingAreas())
            areas.push_back(area);
    for (auto& sub : view.subviews())
        collectAreas(*sub, areas, shown);
}

// The deepest view with a cursor rectangle under `point` (window coordinates).
std::shared_ptr<Cursor> cursorAt(View& view, Point point, std::shared_ptr<View>& owner)
{
    // A hidden view and all its subviews show no cursor.
    if (view.isHidden())
        return nullptr;
    // Subviews are tried last to first, topmost first, and before the view's own rects, so the
    // deepest and frontmost match wins.
    for (auto it = view.subviews().rbegin(); it != view.subviews().rend(); ++it) {
        auto sub = *it;
        if (auto cursor = cursorAt(*sub, point, owner))
            return cursor;
    }
    Point local = view.convertPointFromView(point, nullptr);
    // Later cursor rects win over earlier ones, and a rect counts only where the view's visible
    // rect also holds the point, so a clipped part sets no cursor.
    for (auto it = view.cursorRects().rbegin(); it != view.cursorRects().rend(); ++it)
        if (it->rect.contains(local) && view.visibleRect().contains(local)) {
            owner = view.sharedAs<View>();
            return it->cursor;
        }
    return nullptr;
}

} // namespace

// Mouse buttons and scroll go to dispatchMouse unless a sheet holds the family. Pointer moves
// update the cursor, and keys go to the sheet or to the first responder. Entered and exited events
// are produced by updateTrackingAreas, not here.
void Window::sendEvent(const Event& event)
{
    // Keeps a strong reference for the whole dispatch; it is also compared with the first
    // responder for keys.
    auto self = sharedAs<Window>();
    // The cursor lookup and dispatchMouse read m_frameView directly, so it must exist first.
    ensureFrameView();
    // A sheet is modal to every window of its family (a room window, its
    // strip, overlays and tool windows): their views take no press and no
    // key while it is up. A press on one of them gives the sheet the
    // keyboard; keys that still reach them go to the sheet.
    auto sheet = sheetHoldingFamily();
    switch (event.type()) {
    case EventType::LeftMouseDown:
    case EventType::LeftMouseDragged:
    case EventType::LeftMouseUp:
    case EventType::RightMouseDown:
    case EventType::RightMouseUp:
    case EventType::RightMouseDragged:
    case EventType::ScrollWheel:
        // Drags and releases still reach only the view that took its press,
        // which a press made while the sheet is up never gives one.
        if (sheet
            && (event.type() == EventType::LeftMouseDown || event.type() == EventType::RightMouseDown
                || event.type() == EventType::ScrollWheel)) {
            // A scroll under a sheet is simply dropped. A press raises this window only when it is
            // the sheet's own parent; a press on a tool window of the family keeps its order, and
            // only the sheet becomes key.
            if (event.type() != EventType::ScrollWheel) {
                if (auto parent = sheet->sheetParent(); parent && parent.get() == this)
                    orderFront();
                sheet->makeKeyWindow();
            }
            break;
        }
        dispatchMouse(event);
        break;
    case EventType::MouseMoved: {
        std::shared_ptr<View> owner;
        auto cursor = cursorAt(*m_frameView, event.locationInWindow(), owner);
        // The cursor changes only when the owning view changes, so moves within one view do not
        // set it again. Leaving every cursor rect (owner null) restores the arrow.
        if (owner != m_cursorRectView.lock()) {
            m_cursorRectView = owner;
            if (cursor)
                cursor->set();
            else if (owner == nullptr)
                Cursor::arrow()->set();
        }
        break;
    }
    case EventType::KeyDown:
    case EventType::KeyUp: {
        // The sheet runs its own sendEvent. For the sheet itself sheetHoldingFamily() gives null,
        // so there the key reaches its first responder.
        if (sheet) {
            sheet->sendEvent(event);
            break;
        }
        auto target = firstResponder();
        // With no first responder, or the window itself as first responder, the content view takes
        // the key; without a content view the key is dropped.
        if (!target || target == self)
            target = m_contentView;
        if (!target)
            break;
        if (event.type() == EventType::KeyDown)
            target->keyDown(event);
        else
            target->keyUp(event);
        break;
    }
    // Nothing to dispatch: these come from updateTrackingAreas.
    case EventType::MouseEntered:
    case EventType::MouseExited:
        break;
    }
}

std::shared_ptr<Window> Window::sheetHoldingFamily() const
{
    // The family's head: up through parents and the windows sheets hang on.
    auto head = sharedAs<const Window>();
    // Climbs with the parent preferred over the sheet parent. Example: for tool window C, a child
    // of sheet S shown on window W, the walk goes C to S through the parent link, then S to W
    // through the sheet link, and W is the head.
    while (auto up = head->parentWindow() ? head->parentWindow() : head->sheetParent())
        head = up;
    // The first shown sheet in the family, unless it is this window or holds it.
    std::function<std::shared_ptr<Window>(const Window&)> shownSheet = [&](const Window& window) -> std::shared_ptr<Window> {
        if (window.m_sheet && window.m_sheet->isVisible())
            return window.m_sheet;
        for (const auto& child : window.m_children)
            if (auto found = shownSheet(*child))
                return found;
        return nullptr;
    };
    auto sheet = shownSheet(*head);
    if (!sheet)
        return nullptr;
    // Walks up from this window the same way; if the sheet is on that chain (this is the sheet or
    // inside its family), the answer is null so the sheet's own windows work normally.
    for (auto up = sharedAs<const Window>(); up; up = up->parentWindow() ? up->parentWindow() : up->sheetParent())
        if (up == sheet)
            return nullptr;
    return sheet;
}

void Window::dispatchMouse(const Event& event)
{
    Point point = event.locationInWindow();
    switch (event.type()) {
    case EventType::LeftMouseDown: {
        // A press on a window that can be key but is not brings it forward and makes it key and
        // main before hit testing; the press is then still delivered to the view.
        if (canBecomeKeyWindow() && !isKeyWindow()) {
            orderFront();
            makeKeyWindow();
            makeMainWindow();
        }
        auto hit = m_frameView->hitTest(point);
        if (!hit)
            return;
        // A window drag area always drags. A plain background drags only when
        // m_movableByBackground is on and the view allows it. With m_movable false the press goes
        // to the view as usual.
        bool dragsWindow = hit->isWindowDragArea() || (m_movableByBackground && hit->mouseDownCanMoveWindow());
        if (m_movable && dragsWindow) {
            // In move mode no view gets the press; drags move the frame and the release ends the
            // mode.
            m_movingByBackground = true;
            m_moveLastScreenPoint = event.locationInScreen();
            return;
        }
        // The view becomes first responder before mouseDown sees the press; a refusal does not
        // stop the press.
        if (hit->acceptsFirstResponder())
            makeFirstResponder(hit);
        m_pressedView = hit;
        hit->mouseDown(event);
        return;
    }
    case EventType::LeftMouseDragged: {
        if (m_movingByBackground) {
            Point now = event.locationInScreen();
            // Steps are taken from the previous screen point, not the press point, in screen
            // coordinates because the window moves under the pointer. Example: last point
            // (100,100), drag to (110,95): the origin moves by (+10,−5).
            double dx = now.x - m_moveLastScreenPoint.x;
            double dy = now.y - m_moveLastScreenPoint.y;
            m_moveLastScreenPoint = now;
            setFrameOrigin({ m_frame.x() + dx, m_frame.y() + dy });
            return;
        }
        if (auto pressed = m_pressedView.lock())
            pressed->mouseDragged(event);
        return;
    }
    case EventType::LeftMouseUp: {
        if (m_movingByBackground) {
            m_movingByBackground = false;
            return;
        }
        // Cleared before mouseUp runs, so a press started or a view removed inside the handler
        // finds no old pressed view.
        auto pressed = m_pressedView.lock();
        m_pressedView.reset();
        if (pressed)
            pressed->mouseUp(event);
        return;
    }
    case EventType::RightMouseDown: {
        // A right press does not change the key window or the first responder; right drags reach
        // this view's mouseDragged.
        auto hit = m_frameView->hitTest(point);
        m_rightPressedView = hit;
        if (hit)
            hit->rightMouseDown(event);
        return;
    }
    case EventType::RightMouseUp: {
        auto pressed = m_rightPressedView.lock();
        m_rightPressedView.reset();
        if (pressed)
            pressed->rightMouseUp(event);
        return;
    }
    case EventType::RightMouseDragged:
        if (auto pressed = m_rightPressedView.lock())
            pressed->mouseDragged(event);
        return;
    // Scrolling goes to whatever view is under the point and keeps no pressed view.
    case EventType::ScrollWheel:
        if (auto hit = m_frameView->hitTest(point))
            hit->scrollWheel(event);
        return;
    default:
        return;
    }
}

bool Window::makeFirstResponder(const std::shared_ptr<Responder>& responder)
{
    auto current = m_firstResponder.lock();
    // The same responder, including null for both, succeeds without any resign or become calls.
    if (current == responder)
        return true;
    // A current responder that refuses to resign stays first responder.
    if (current && !current->resignFirstResponder())
        return false;
    // Null and the window itself skip the accept and become checks and are stored as given.
    if (responder && responder.get() != this) {
        if (!responder->acceptsFirstResponder() || !responder->becomeFirstResponder()) {
            // The old responder has already resigned, so a refusal here leaves no first responder
            // at all.
            m_firstResponder.reset();
            return false;
        }
    }
    m_firstResponder = responder;
    return true;
}

void Window::viewWillLeaveTree(View& view)
{
    // Every "current" view the window keeps is weak and let go here, so a
    // view that leaves while it handles a press is never called again.
    if (inside(m_pressedView, view))
        m_pressedView.reset();
    if (inside(m_rightPressedView, view))
        m_rightPressedView.reset();
    if (inside(m_cursorRectView, view))
        m_cursorRectView.reset();
    // Only a View can lie inside the leaving tree; it is told to resign, its answer ignored, and
    // dropped either way.
    auto responder = std::dynamic_pointer_cast<View>(m_firstResponder.lock());
    if (responder && responder->isDescendantOf(view)) {
        responder->resignFirstResponder();
        m_firstResponder.reset();
    }
}

void Window::updateTrackingAreas(const Event& event, bool pointerInWindow)
{
    if (!m_frameView)
        return;
    auto self = sharedAs<Window>();
    std::vector<std::shared_ptr<TrackingArea>> areas;
    // A window that is not visible collects no areas, so no area changes state.
    collectAreas(*m_frameView, areas, m_visible);
    bool dragging = event.type() == EventType::LeftMouseDragged || event.type() == EventType::RightMouseDragged;
    Point point = event.locationInWindow();
    bool appActive = Application::shared().isActive();
    bool key = isKeyWindow();
    auto first = firstResponder();

    struct Change {
        std::shared_ptr<TrackingArea> area;
        bool entered;
    };
    std::vector<Change> changes;
    std::vector<std::shared_ptr<TrackingArea>> moved;
    for (auto& area : areas) {
        unsigned options = area->options();
        auto owner = area->owner();
        // ActiveAlways always counts. ActiveInActiveApp needs the application active, and
        // ActiveInKeyWindow needs this window key as well. ActiveWhenFirstResponder needs the
        // area's owner to be the first responder.
        bool active = (options & TrackingOptions::ActiveAlways)
            || ((options & TrackingOptions::ActiveInActiveApp) && appActive)
            || ((options & TrackingOptions::ActiveInKeyWindow) && key && appActive)
            || ((options & TrackingOptions::ActiveWhenFirstResponder) && owner && owner == first);
        // Skipped areas keep their inside state, so one that becomes active later with the pointer
        // already in it hears entered then.
        if (!active || !owner)
            continue;
        if (dragging && !(options & TrackingOptions::EnabledDuringMouseDrag))
            continue;
        auto view = area->view();
        if (!view)
            continue;
        // The area is compared in window coordinates. With pointerInWindow false every active area
        // reads as outside and exits.
        Rect rect = view->convertRectToView(area->effectiveRect(), nullptr);
        bool now = pointerInWindow && rect.contains(point);
        // Inside state is kept for every active area; only areas asking for MouseEnteredAndExited
        // hear the crossing.
        if (now != area->isInside()) {
            area->setInside(now);
            if (options & TrackingOptions::MouseEnteredAndExited)
                changes.push_back({ area, now });
        }
        // Moved events go only to areas the pointer is in, and only for moves or drags.
        if (now && (options & TrackingOptions::MouseMoved) && (event.type() == EventType::MouseMoved || dragging))
            moved.push_back(area);
    }
    auto send = [&event](const std::shared_ptr<TrackingArea>& area, EventType type) {
        auto owner = area->owner();
        if (!owner)
            return;
        // Entered and exited get a fresh event carrying location, window, timestamp, modifiers and
        // the area; moved passes a copy of the original event.
        Event copy = event;
        Event tracked(type);
        tracked.setLocationInWindow(copy.locationInWindow());
        tracked.setWindow(copy.window());
        tracked.setTimestamp(copy.timestamp());
        tracked.setModifierFlags(copy.modifierFlags());
        tracked.setTrackingArea(area);
        if (type == EventType::MouseEntered)
            owner->mouseEntered(tracked);
        else if (type == EventType::MouseExited)
            owner->mouseExited(tracked);
        else
            owner->mouseMoved(copy);
    };
    // Leaving comes before entering, as the pointer crosses from one to the next.
    for (auto& change : changes)
        if (!change.entered)
            send(change.area, EventType::MouseExited);
    for (auto& change : changes)
        if (change.entered)
            send(change.area, EventType::MouseEntered);
    // Moves are sent after every crossing, so owners already know whether they are inside.
    for (auto& area : moved)
        send(area, EventType::MouseMoved);
}

bool Window::acceptsMouseAt(Point inWindow)
{
    // The explicit policies decide before anything about the window's look is considered.
    if (m_mousePolicy == MouseEventsPolicy::Ignore)
        return false;
    if (m_mousePolicy == MouseEventsPolicy::Accept)
        return true;
    // A non-clear background, opaque or not, takes every click.
    if (m_opaque && m_backgroundColor.alpha >= 1)
        return true;
    if (!m_backgroundColor.isClear())
        return true;
    ensureFrameView();
    // A window that is not opaque lets clicks through where nothing is drawn.
    for (auto view = m_frameView->hitTest(inWindow); view; view = view->superview()) {
        if (view->drawsContentAt(view->convertPointFromView(inWindow, nullptr)))
            return true;
    }
    return false;
}

} // namespace platform
