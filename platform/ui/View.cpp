/*
 * Implements the view tree: each view owns its subviews through shared pointers and links up
 * through a weak superview and a weak window. Each view also keeps its own constraints, tracking
 * areas, cursor rectangles and a layer made on demand. Tree and geometry changes go through
 * insertSubview, removeFromSuperview and geometryChanged. These pass the window down the subtree,
 * request layout and display from the host window, and refresh tracking areas. Point conversion
 * climbs to window coordinates one frame at a time and comes back down, allowing for flipped
 * views. Layout is done by the window when there is one, otherwise by ConstraintSolver on the
 * view.
 */
#include "platform/ui/View.h"

#include "platform/foundation/Log.h"
#include "platform/ui/ConstraintSolver.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace platform {

View::View(Rect frame)
    : m_frame(frame)
{
}

View::~View() = default;

// Uses the identifier when it is non-empty, otherwise the class name.
std::string View::debugName() const { return m_identifier.empty() ? className() : m_identifier; }

// === Tree

void View::addSubview(const std::shared_ptr<View>& view) { addSubview(view, true, nullptr); }

void View::addSubview(const std::shared_ptr<View>& view, bool above, const std::shared_ptr<View>& relativeTo)
{
    // A view that is an ancestor of this one (or this view itself) would make a cycle, so it is
    // refused, as is null.
    if (!view || view.get() == this || isDescendantOf(*view)) {
        Log::write("view: refused to add a view to itself or to one of its own subviews");
        return;
    }
    // A view that is already ours is erased and reinserted without removeFromSuperview, so its
    // crossing constraints are not dropped and no move notifications are sent.
    if (view->superview().get() == this) {
        // Already ours: only the order changes, and its constraints stay.
        m_subviews.erase(std::find(m_subviews.begin(), m_subviews.end(), view));
    } else if (view->superview()) {
        view->removeFromSuperview();
    }
    // The default index is the end, which is topmost. A found relativeTo puts the view just above
    // it or at its place. A missing relativeTo leaves the end; no relativeTo with !above puts it
    // first. For example, [a,b,c] relative to b gives 2 above and 1 below.
    std::size_t index = m_subviews.size();
    if (relativeTo) {
        auto it = std::find(m_subviews.begin(), m_subviews.end(), relativeTo);
        if (it != m_subviews.end())
            index = static_cast<std::size_t>(it - m_subviews.begin()) + (above ? 1 : 0);
    } else if (!above) {
        index = 0;
    }
    insertSubview(view, index);
}

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index)
{
    // True only on the reorder path, where m_superview was kept. In that case the window move and
    // add notifications are skipped.
    bool wasOurs = view->superview().get() == this;
    // An index past the end is clamped to an append.
    m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_subviews.size())), view);
    view->m_superview = weakAs<View>();
    if (!wasOurs) {
        view->moveToWindow(window());
        view->viewDidMoveToSuperview();
        didAddSubview(*view);
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void View::removeFromSuperview()
{
    auto parent = superview();
    if (!parent)
        return;
    // Holds a strong reference because erasing this view from its siblings may release the last
    // one.
    auto self = sharedAs<View>();
    parent->willRemoveSubview(*this);
    // Constraints that tie this view (or anything under it) to the rest of
    // the tree go with it; the ones inside it stay.
    std::shared_ptr<View> root = parent;
    // Climbs to the root so constraints anywhere in the tree that reach into this subtree are
    // found.
    while (auto up = root->superview())
        root = up;
    root->dropConstraintsCrossing(*this);
    // The window is told while the view is still in the tree.
    if (auto host = window())
        host->viewWillLeaveTree(*this);
    auto& siblings = parent->m_subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    m_superview.reset();
    // Clears the window for the whole subtree and sends its move notifications.
    moveToWindow(nullptr);
    viewDidMoveToSuperview();
    parent->setNeedsLayout();
    parent->setNeedsDisplay();
}

bool View::isDescendantOf(const View& ancestor) const
{
    // The walk starts at this view, so a view counts as its own descendant.
    for (const View* view = this; view; view = view->m_superview.lock().get())
        if (view == &ancestor)
            return true;
    return false;
}

std::shared_ptr<View> View::viewWithTag(int tag)
{
    // Depth-first pre-order; this view's own tag is checked before its subviews.
    if (m_tag == tag)
        return sharedAs<View>();
    for (auto& sub : m_subviews)
        if (auto found = sub->viewWithTag(tag))
            return found;
    return nullptr;
}

std::shared_ptr<Window> View::window() const { return m_window.lock(); }

std::shared_ptr<Responder> View::nextResponder() const
{
    // The responder chain goes to the view controller first, then the superview, then the window.
    if (auto controller = m_viewController.lock())
        return controller;
    if (auto parent = superview())
        return parent;
    return window();
}

void View::setHostWindow(const std::weak_ptr<Window>& window) { moveToWindow(window.lock()); }

void View::moveToWindow(const std::shared_ptr<Window>& window)
{
    // The recursion always runs so every subview ends up with this window. Notifications and the
    // tracking update happen only for a real change, and viewWillMoveToWindow runs before m_window
    // is updated.
    bool changes = m_window.lock() != window;
    if (changes)
        viewWillMoveToWindow(window.get());
    m_window = window;
    for (auto& sub : m_subviews)
        sub->moveToWindow(window);
    if (changes) {
        viewDidMoveToWindow();
        if (window)
            updateTrackingAreas();
    }
}

void View::dropConstraintsCrossing(const View& leaving)
{
    auto inside = [&leaving](const std::weak_ptr<View>& weak) {
        auto view = weak.lock();
        return view && view->isDescendantOf(leaving);
    };
    std::erase_if(m_constraints, [&](const LayoutConstraint& constraint) {
        // A constraint is dropped only when exactly one of its two views lies inside the leaving
        // subtree. A view that no longer exists counts as outside, and single-item constraints
        // always stay.
        return constraint.hasSecond && inside(constraint.first) != inside(constraint.second);
    });
    for (auto& sub : m_subviews)
        sub->dropConstraintsCrossing(leaving);
}

// === Geometry

void View::setFrame(const Rect& frame)
{
    // An unchanged frame returns early without any notification.
    if (frame == m_frame)
        return;
    Rect old = m_frame;
    m_frame = frame;
    geometryChanged(old, false);
}

void View::setFrameFromLayout(const Rect& frame)
{
    if (frame == m_frame)
        return;
    Rect old = m_frame;
    m_frame = frame;
    // fromLayout is true, so a frame set by layout does not request another layout pass.
    geometryChanged(old, true);
}

void View::setFrameOrigin(Point origin) { setFrame({ origin, m_frame.size }); }
void View::setFrameSize(Size size) { setFrame({ m_frame.origin, size }); }

void View::setBoundsOrigin(Point origin)
{
    if (origin == m_boundsOrigin)
        return;
    // The frame itself is unchanged, so the old frame passed on equals the current one.
    Rect old = m_frame;
    m_boundsOrigin = origin;
    geometryChanged(old, false);
}

void View::geometryChanged(const Rect& oldFrame, bool fromLayout)
{
    frameDidChange(oldFrame);
    notifyTrackingSubtree();
    setNeedsDisplay();
    // A frame change made outside layout asks for layout of this view and of its superview, whose
    // constraints may depend on it.
    if (!fromLayout) {
        setNeedsLayout();
        if (auto parent = superview())
            parent->setNeedsLayout();
    }
}

void View::notifyTrackingSubtree()
{
    // A view with no window has no active tracking, so the subtree walk stops here.
    if (!window())
        return;
    auto self = sharedAs<View>();
    updateTrackingAreas();
    // The loop iterates a copy, so callbacks that change the subview list cannot invalidate it;
    // `self` keeps this view alive meanwhile.
    auto subviews = m_subviews;
    for (auto& sub : subviews)
        sub->notifyTrackingSubtree();
}

void View::setFlipped(bool flipped)
{
    m_flipped = flipped;
    setNeedsLayout();
    setNeedsDisplay();
}

void View::setHidden(bool hidden)
{
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    // Only hiding tells the window; showing only marks this view and its superview for redraw.
    if (hidden)
        if (auto host = window())
            host->viewWillLeaveTree(*this);
    if (auto parent = superview())
        parent->setNeedsDisplay();
    setNeedsDisplay();
}

bool View::isHiddenOrHasHiddenAncestor() const
{
    for (const View* view = this; view; view = view->m_superview.lock().get())
        if (view->m_hidden)
            return true;
    return false;
}

void View::setAlphaValue(double alpha)
{
    // Values outside the range are clamped: 1.5 becomes 1 and -0.2 becomes 0.
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    setNeedsDisplay();
}

namespace {

// One step up the tree: a point in `view`'s coordinates into its superview's
// (the window's for the top view).
Point toSuperview(const View& view, Point point)
{
    auto parent = view.superview();
    bool parentFlipped = parent ? parent->isFlipped() : false;
    const Rect& frame = view.frame();
    Point origin = view.bounds().origin;
    double x = frame.x() + (point.x - origin.x);
    // With frame (10,20,100,50) and bounds origin 0, point (5,5) maps to (15,25) when both views
    // share flippedness. When flippedness differs, y becomes maxY 70 - 5 = 65.
    double y = view.isFlipped() == parentFlipped ? frame.y() + (point.y - origin.y) : frame.maxY() - (point.y - origin.y);
    return { x, y };
}

Point fromSuperview(const View& view, Point point)
{
    auto parent = view.superview();
    bool parentFlipped = parent ? parent->isFlipped() : false;
    const Rect& frame = view.frame();
    Point origin = view.bounds().origin;
    double x = point.x - frame.x() + origin.x;
    // This reverses toSuperview: with the same frame and differing flippedness, y 65 maps back to
    // 70 - 65 = 5.
    double y = view.isFlipped() == parentFlipped ? point.y - frame.y() + origin.y : frame.maxY() - point.y + origin.y;
    return { x, y };
}

Point toWindow(const View& view, Point point)
{
    // The top view has no superview, so its frame is already in window coordinates and ends the
    // walk.
    for (const View* current = &view; current; current = current->superview().get())
        point = toSuperview(*current, point);
    return point;
}

Point fromWindow(const View& view, Point point)
{
    // Recurses to the root first, then converts back down one level at a time.
    if (auto parent = view.superview())
        point = fromWindow(*parent, point);
    return fromSuperview(view, point);
}

Rect rectFromCorners(Point a, Point b)
{
    // Flipping can swap the corners, so min and abs rebuild a rectangle with non-negative size.
    return { std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y) };
}

} // namespace

Point View::convertPointToView(Point point, const View* other) const
{
    Point inWindow = toWindow(*this, point);
    // A null `other` means window coordinates.
    return other ? fromWindow(*other, inWindow) : inWindow;
}

Point View::convertPointFromView(Point point, const View* other) const
{
    Point inWindow = other ? toWindow(*other, point) : point;
    return fromWindow(*this, inWindow);
}

Rect View::convertRectToView(const Rect& rect, const View* other) const
{
    return rectFromCorners(convertPointToView(rect.origin, other), convertPointToView({ rect.maxX(), rect.maxY() }, other));
}

Rect View::convertRectFromView(const Rect& rect, const View* other) const
{
    return rectFromCorners(
        convertPointFromView(rect.origin, other), convertPointFromView({ rect.maxX(), rect.maxY() }, other));
}

Rect View::visibleRect() const
{
    // The result is empty when the view is outside any window or it or any ancestor is hidden.
    if (!window() || isHiddenOrHasHiddenAncestor())
        return {};
    Rect inWindow = convertRectToView(bounds(), nullptr);
    // Clips to each ancestor's bounds, all compared in window coordinates.
    for (auto parent = superview(); parent; parent = parent->superview())
        inWindow = inWindow.intersection(parent->convertRectToView(parent->bounds(), nullptr));
    if (inWindow.isEmpty())
        return {};
    return convertRectFromView(inWindow, nullptr);
}

std::shared_ptr<View> View::hitTest(Point point)
{
    // The point is in the superview's coordinates and is tested against the frame. A hidden view
    // hides its whole subtree from hits.
    if (m_hidden || !m_frame.contains(point))
        return nullptr;
    Point local = fromSuperview(*this, point);
    // Subviews are tested last-added first, so the topmost one wins.
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        auto child = *it;
        if (auto hit = child->hitTest(local))
            return hit;
    }
    // With no subview hit, the view itself is the hit.
    return sharedAs<View>();
}

// === Drawing

void View::setNeedsDisplay(bool needed)
{
    m_needsDisplay = needed;
    if (needed)
        if (auto host = window())
            host->setNeedsDisplayInRect(convertRectToView(bounds(), nullptr));
}

void View::setNeedsDisplayInRect(const Rect& area)
{
    // The area is clipped to the bounds, and nothing outside them marks the view as needing
    // display.
    Rect inside = area.intersection(bounds());
    if (inside.isEmpty())
        return;
    m_needsDisplay = true;
    if (auto host = window())
        host->setNeedsDisplayInRect(convertRectToView(inside, nullptr));
}

void View::display()
{
    // The window redraws as a whole, and this view's flag is cleared afterwards.
    if (auto host = window())
        host->display();
    m_needsDisplay = false;
}

void View::draw(Painter&, const Rect&) { }

bool View::drawsContentAt(Point point) const
{
    // Content comes only from the layer. A non-clear background covers the bounds; otherwise only
    // a visible border ring counts. For example, in 100x100 bounds with border 2, (1,50) is true
    // and (50,50) is false.
    if (!m_wantsLayer || !m_layer)
        return false;
    Rect box = bounds();
    if (!box.contains(point))
        return false;
    if (!m_layer->backgroundColor().isClear())
        return true;
    double border = m_layer->borderWidth();
    if (border > 0 && !m_layer->borderColor().isClear())
        return !box.insetBy(border, border).contains(point);
    return false;
}

// === Layer

void View::setWantsLayer(bool wants)
{
    m_wantsLayer = wants;
    setNeedsDisplay();
}

Layer& View::layer()
{
    if (!m_layer) {
        // The layer reports its changes through a weak link: it may outlive
        // nothing, but its callback must never reach a dead view.
        std::weak_ptr<View> weak = weakAs<View>();
        m_layer = std::make_unique<Layer>([weak] {
            if (auto view = weak.lock())
                view->setNeedsDisplay();
        });
    }
    // Asking for the layer also turns wantsLayer on.
    m_wantsLayer = true;
    return *m_layer;
}

// === Tracking areas and cursor rectangles

void View::addTrackingArea(const std::shared_ptr<TrackingArea>& area)
{
    if (!area)
        return;
    // The area gets a weak link to this view before it is stored.
    area->attach(sharedAs<View>());
    m_trackingAreas.push_back(area);
}

void View::removeTrackingArea(const std::shared_ptr<TrackingArea>& area)
{
    auto it = std::find(m_trackingAreas.begin(), m_trackingAreas.end(), area);
    // Removing an area that is not present does nothing.
    if (it == m_trackingAreas.end())
        return;
    (*it)->detach();
    m_trackingAreas.erase(it);
}

void View::addCursorRect(const Rect& rect, const std::shared_ptr<Cursor>& cursor)
{
    // A null cursor is ignored.
    if (cursor)
        m_cursorRects.push_back({ rect, cursor });
}

// === Layout

void View::invalidateIntrinsicContentSize() { setNeedsLayout(); }

ViewAnchor View::anchor(LayoutAttribute attribute) { return { weakAs<View>(), attribute }; }

void View::makeConstraints(const std::function<void(ConstraintMaker&)>& block)
{
    ConstraintMaker maker(sharedAs<View>());
    block(maker);
    // New constraints are appended and existing ones are kept.
    for (auto& constraint : maker.constraints())
        m_constraints.push_back(constraint);
    setNeedsLayout();
}

void View::remakeConstraints(const std::function<void(ConstraintMaker&)>& block)
{
    // All of this view's constraints are cleared before the block adds new ones.
    m_constraints.clear();
    makeConstraints(block);
}

void View::updateConstraints(const std::function<void(ConstraintMaker&)>& block)
{
    ConstraintMaker maker(sharedAs<View>());
    block(maker);
    for (auto& made : maker.constraints()) {
        // The match compares the first attribute, whether a second item exists, the second
        // attribute and the second view. The first match is replaced, and a made constraint with
        // no match is appended.
        auto same = std::find_if(m_constraints.begin(), m_constraints.end(), [&made](const LayoutConstraint& old) {
            return old.firstAttribute == made.firstAttribute && old.hasSecond == made.hasSecond
                && old.secondAttribute == made.secondAttribute && old.second.lock() == made.second.lock();
        });
        if (same != m_constraints.end())
            *same = made;
        else
            m_constraints.push_back(made);
    }
    setNeedsLayout();
}

void View::removeAllConstraints()
{
    m_constraints.clear();
    setNeedsLayout();
}

void View::setNeedsLayout()
{
    if (auto host = window())
        host->setNeedsLayout();
}

void View::layoutSubtreeIfNeeded()
{
    // With a window, the window lays out everything it needs. Without one, the solver runs on this
    // view.
    if (auto host = window()) {
        host->layoutIfNeeded();
        return;
    }
    ConstraintSolver::solve(*this);
}

// === Input

bool View::mouseDownCanMoveWindow() const { return !isOpaque(); }

} // namespace platform
