/*
 * Keeps a window's frame, style, stacking, key and main status, child windows, sheets and
 * full-screen state, and tells the application and window system of each change. Every frame
 * change funnels through applyFrame, which enforces the minimum size, optionally keeps the top
 * edge on screen, drags followers and the sheet along, re-arranges the frame view and notifies the
 * delegate and observers. Ordering in and out brackets the visibility change with the content view
 * controller's appear hooks and shows or hides child windows with their parent. Only one sheet is
 * up at a time, and later ones queue. Layout and drawing requests are folded into one deferred
 * pass on the main run loop.
 */
#include "platform/ui/Window.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintSolver.h"
#include "platform/ui/Event.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/WindowFrameView.h"
#include "platform/ui/WindowSystem.h"

#include <algorithm>

namespace platform {

Window::Window(Rect contentRect, unsigned styleMask, BackingStore, bool)
    : m_styleMask(styleMask)
{
    // m_styleMask is set in the initializer list first, so a titled window's frame already
    // includes the titlebar height here.
    m_frame = frameRectForContentRect(contentRect);
    m_number = Application::shared().nextWindowNumber();
}

Window::~Window() = default;

void Window::initialize()
{
    // The frame view is built here rather than in the constructor because it needs
    // weakAs<Window>(), and registering with the application needs sharedAs, both of which need
    // shared ownership.
    Responder::initialize();
    ensureFrameView();
    Application::shared().windowCreated(sharedAs<Window>());
}

// === Identity and style

void Window::setTitle(const std::string& title)
{
    m_title = title;
    Application::shared().windowSystem().windowDidChange(*this, WindowChange::Title);
    setViewsNeedDisplay(true);
}

void Window::setTitleVisibility(TitleVisibility visibility)
{
    m_titleVisibility = visibility;
    setViewsNeedDisplay(true);
}

void Window::setTitlebarAppearsTransparent(bool transparent)
{
    m_titlebarTransparent = transparent;
    setViewsNeedDisplay(true);
}

void Window::setStyleMask(unsigned styleMask)
{
    // Full screen is the window's state, not the caller's to drop by accident.
    m_styleMask = styleMask | (m_styleMask & WindowStyle::FullScreen);
    // The content rect depends on the style bits, so the frame view is re-arranged at once; only
    // the constraint pass is deferred.
    layoutFrameView();
    Application::shared().windowSystem().windowDidChange(*this, WindowChange::Style);
    setNeedsLayout();
    setViewsNeedDisplay(true);
}

void Window::setLevel(int level)
{
    m_level = level;
    Application::shared().windowSystem().windowDidChange(*this, WindowChange::Stacking);
}

void Window::setBackgroundColor(const Color& color)
{
    m_backgroundColor = color;
    Application::shared().windowSystem().windowDidChange(*this, WindowChange::Appearance);
    setViewsNeedDisplay(true);
}

void Window::setOpaque(bool opaque)
{
    m_opaque = opaque;
    Application::shared().windowSystem().windowDidChange(*this, WindowChange::Appearance);
}

void Window::setHasShadow(bool shadow)
{
    m_hasShadow = shadow;
    Application::shared().windowSystem().windowDidChange(*this, WindowChange::Appearance);
}

void Window::setAlphaValue(double alpha)
{
    // Out-of-range values are pinned, e.g. 1.5 becomes 1 and -0.2 becomes 0.
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    Application::shared().windowSystem().windowDidChange(*this, WindowChange::Appearance);
    setViewsNeedDisplay(true);
}

void Window::setIgnoresMouseEvents(bool ignores)
{
    m_mousePolicy = ignores ? MouseEventsPolicy::Ignore : MouseEventsPolicy::Accept;
    Application::shared().windowSystem().windowDidChange(*this, WindowChange::MouseHandling);
}

std::shared_ptr<Button> Window::standardWindowButton(WindowButton kind)
{
    auto titlebar = frameViewRef().titlebar();
    // Null when the frame view has no titlebar.
    return titlebar ? titlebar->button(kind) : nullptr;
}

// === Geometry

Rect Window::contentRectForFrameRect(const Rect& frame) const
{
    // The titlebar is taken off the top only for titled windows that are neither full-size-content
    // nor full screen. The origin stays put because y counts upward, so the content fills the
    // lower part. A frame shorter than the titlebar gives zero content height.
    bool titled = (m_styleMask & WindowStyle::Titled) && !(m_styleMask & WindowStyle::FullSizeContentView)
        && !(m_styleMask & WindowStyle::FullScreen);
    if (!titled)
        return frame;
    return { frame.x(), frame.y(), frame.width(), std::max(0.0, frame.height() - kTitlebarHeight) };
}

Rect Window::frameRectForContentRect(const Rect& contentRect) const
{
    // The inverse of contentRectForFrameRect under the same titled test; the constructor relies on
    // it to turn the requested content rect into a frame.
    bool titled = (m_styleMask & WindowStyle::Titled) && !(m_styleMask & WindowStyle::FullSizeContentView)
        && !(m_styleMask & WindowStyle::FullScreen);
    if (!titled)
        return contentRect;
    return { contentRect.x(), contentRect.y(), contentRect.width(), contentRect.height() + kTitlebarHeight };
}

Rect Window::constrainFrameRect(const Rect& frame, const Screen* screen) const
{
    // Only the top edge is kept in place: a frame whose top is above the visible frame's top is
    // pulled down; sides and bottom are left alone. E.g. visible maxY 800 and frame y 700, height
    // 200 (top 900) gives y 600. Nothing is constrained without a screen, for untitled,
    // full-screen or zoomed windows.
    if (!screen || !(m_styleMask & WindowStyle::Titled) || (m_styleMask & WindowStyle::FullScreen) || m_zoomed)
        return frame;
    Rect visible = screen->visibleFrame();
    Rect result = frame;
    if (result.maxY() > visible.maxY())
        result.origin.y = visible.maxY() - result.height();
    return result;
}

void Window::setFrame(const Rect& frame, Display display)
{
    // A window the program places is no longer zoomed, as one the user
    // drags out of its maximised place is not.
    m_placedByDesktop = false;
    // Frames are constrained only while visible; a hidden window may be placed anywhere and is
    // constrained when it is ordered in, since m_placedByDesktop is now false.
    placeUnzoomed(frame, m_visible);
    if (display == Display::Now)
        this->display();
}

void Window::placeUnzoomed(const Rect& frame, bool constrain)
{
    bool endsZoom = m_zoomed;
    m_zoomed = false;
    applyFrame(frame, constrain);
    // The Zoom change is reported only when a zoom actually ended, and after the frame change
    // itself.
    if (endsZoom)
        Application::shared().windowSystem().windowDidChange(*this, WindowChange::Zoom);
}

// Goes through setFrame, so moving the origin also ends a zoom; applyFrame moves follower children
// this way too.
void Window::setFrameOrigin(Point origin) { setFrame({ origin, m_frame.size }); }

void Window::setContentSize(Size size)
{
    Rect content = contentRectForFrameRect(m_frame);
    // E.g. a titled frame at y 100, height 400 (top 500) asked for content height 200 becomes
    // height 200 plus the titlebar, with its origin lowered so that the top stays at 500.
    Rect frame = frameRectForContentRect({ content.origin, size });
    // Keep the top edge where it is, as a window grows downwards.
    frame.origin.y = m_frame.maxY() - frame.height();
    setFrame(frame);
}

void Window::center()
{
    auto target = screenOrMain();
    if (!target)
        return;
    Rect visible = target->visibleFrame();
    // Centred horizontally; vertically two thirds of the slack lies below, so the window sits
    // above the middle. E.g. visible y 0, height 900 and window height 300 give y 400, leaving 200
    // above and 400 below. Both coordinates are rounded to whole points.
    double x = visible.x() + (visible.width() - m_frame.width()) / 2;
    double y = visible.y() + (visible.height() - m_frame.height()) * 2 / 3;
    setFrameOrigin({ std::round(x), std::round(y) });
}

void Window::setMinSize(Size size)
{
    m_minSize = size;
    // A window already smaller grows now; the desktop hears of it either way.
    if (keepsMinSize() && (m_frame.width() < size.width || m_frame.height() < size.height))
        applyFrame(m_frame, m_visible);
    else
        Application::shared().windowSystem().windowDidChange(*this, WindowChange::Frame);
}

bool Window::keepsMinSize() const
{
    // Only resizable windows that are not full screen are held to the minimum size, so entering
    // full screen may shrink below it.
    return (m_styleMask & WindowStyle::Resizable) && !(m_styleMask & WindowStyle::FullScreen);
}

void Window::applyFrame(Rect frame, bool constrain)
{
    // Growth keeps the top edge. E.g. minimum 300×200 and frame y 100, height 150 (top 250) give
    // height 200 and y 50.
    if (keepsMinSize() && (frame.width() < m_minSize.width || frame.height() < m_minSize.height)) {
        const double top = frame.maxY();
        frame.size = { std::max(frame.width(), m_minSize.width), std::max(frame.height(), m_minSize.height) };
        frame.origin.y = top - frame.height();
    }
    if (constrain) {
        // The screen the window overlaps most, else the first screen, so a window lying off every
        // screen is still constrained.
        auto target = screen();
        if (!target) {
            auto all = Screen::screens();
            if (!all.empty())
                target = all.front();
        }
        Rect constrained = constrainFrameRect(frame, target.get());
        frame = constrained;
    }
    // An unchanged frame skips everything below: no notifications, no moves of children or sheet,
    // no layout request.
    if (frame == m_frame)
        return;
    Rect old = m_frame;
    m_frame = frame;
    double dx = frame.x() - old.x();
    double dy = frame.y() - old.y();
    bool moved = dx != 0 || dy != 0;
    bool resized = frame.size != old.size;
    if (moved) {
        // Children and the sheet travel with their parent.
        for (auto& child : m_children)
            if (child->m_motionInParent == ChildMotion::FollowsParent)
                child->setFrameOrigin({ child->m_frame.x() + dx, child->m_frame.y() + dy });
    }
    // The sheet is repositioned on a resize as well as a move, because its place depends on the
    // content top and the frame's middle.
    if (m_sheet)
        m_sheet->setFrameOrigin(sheetOrigin(*m_sheet));
    layoutFrameView();
    Application::shared().windowSystem().windowDidChange(*this, WindowChange::Frame);
    // Holds the window alive through delegate and observer callbacks that may drop the last other
    // reference to it.
    auto self = sharedAs<Window>();
    if (resized) {
        if (auto observer = delegate())
            observer->windowDidResize(*this);
        notify(DidResizeNotification);
    }
    if (moved) {
        if (auto observer = delegate())
            observer->windowDidMove(*this);
        notify(DidMoveNotification);
    }
    frameDidChange(old);
    // Layout is only requested; the constraint pass runs later in the deferred pass.
    setNeedsLayout();
}

Point Window::convertPointToScreen(Point inWindow) const
{
    // Window coordinates start at the frame's bottom left, not the content's. E.g. with the frame
    // origin at (100,50), the point (10,20) is (110,70) on screen.
    return { inWindow.x + m_frame.x(), inWindow.y + m_frame.y() };
}

Point Window::convertPointFromScreen(Point inScreen) const
{
    return { inScreen.x - m_frame.x(), inScreen.y - m_frame.y() };
}

Rect Window::convertRectToScreen(const Rect& inWindow) const { return inWindow.offsetBy(m_frame.x(), m_frame.y()); }

Rect Window::convertRectFromScreen(const Rect& inScreen) const
{
    return inScreen.offsetBy(-m_frame.x(), -m_frame.y());
}

std::shared_ptr<Screen> Window::screen() const
{
    // Picks the screen with the largest overlap area; on a tie the earlier screen wins because the
    // test is strict. Null when the frame overlaps no screen.
    std::shared_ptr<Screen> best;
    double bestArea = 0;
    for (auto& candidate : Screen::screens()) {
        Rect overlap = candidate->frame().intersection(m_frame);
        double area = overlap.width() * overlap.height();
        if (area > bestArea) {
            bestArea = area;
            best = candidate;
        }
    }
    return best;
}

std::shared_ptr<Screen> Window::screenOrMain() const
{
    auto target = screen();
    // Falls back to the main screen for a window that overlaps no screen.
    return target ? target : Screen::mainScreen();
}

Point Window::mouseLocationOutsideOfEventStream() const
{
    return convertPointFromScreen(Application::shared().mouseLocation());
}

// === Content

void Window::ensureFrameView()
{
    // Built once and reached through every accessor. The frame view tops the view tree and passes
    // unhandled responder messages to the window. The content view is its first subview, added
    // before the host window is set.
    if (m_frameView)
        return;
    m_frameView = create<WindowFrameView>();
    m_frameView->setNextResponder(weakAs<Responder>());
    m_contentView = create<View>();
    m_frameView->addSubview(m_contentView, false, nullptr);
    m_frameView->setHostWindow(weakAs<Window>());
    layoutFrameView();
}

WindowFrameView& Window::frameViewRef()
{
    ensureFrameView();
    return *m_frameView;
}

std::shared_ptr<View> Window::frameView()
{
    ensureFrameView();
    return m_frameView;
}

std::shared_ptr<View> Window::contentView()
{
    ensureFrameView();
    return m_contentView;
}

void Window::setContentView(std::shared_ptr<View> view)
{
    ensureFrameView();
    if (view == m_contentView)
        return;
    // The old content view is removed only if it still sits under the frame view; one a caller
    // moved elsewhere stays in its new superview.
    if (m_contentView && m_contentView->superview() == m_frameView)
        m_contentView->removeFromSuperview();
    m_contentView = std::move(view);
    if (m_contentView)
        m_frameView->addSubview(m_contentView, false, nullptr);
    layoutFrameView();
    setNeedsLayout();
    setViewsNeedDisplay(true);
}

void Window::setContentViewController(std::shared_ptr<ViewController> controller)
{
    if (controller == m_contentViewController)
        return;
    // The old controller hears both disappear hooks only when the window is on screen, since a
    // hidden window's controller has not appeared.
    if (m_contentViewController && m_visible) {
        m_contentViewController->setAppeared(false, true);
        m_contentViewController->setAppeared(false, false);
    }
    m_contentViewController = std::move(controller);
    if (!m_contentViewController)
        return;
    // The view is loaded before viewWillAppear, so viewDidLoad comes first; viewDidAppear follows
    // once the view is installed.
    auto view = m_contentViewController->view();
    if (m_visible)
        m_contentViewController->setAppeared(true, true);
    setContentView(view);
    if (m_visible)
        m_contentViewController->setAppeared(true, false);
}

void Window::layoutFrameView()
{
    if (!m_frameView)
        return;
    Rect content = contentRectForFrameRect(m_frame);
    // This titled test ignores FullSizeContentView, so such windows still get their titlebar
    // arranged while the content covers the whole frame.
    bool titled = (m_styleMask & WindowStyle::Titled) && !(m_styleMask & WindowStyle::FullScreen);
    m_frameView->arrange(m_frame, content, titled);
    if (auto titlebar = m_frameView->titlebar())
        titlebar->updateButtons(m_styleMask);
    if (m_contentView)
        m_contentView->setFrame(
            { content.x() - m_frame.x(), content.y() - m_frame.y(), content.width(), content.height() });
}

// === Order, key and main

void Window::orderFront() { orderIn(WindowOrdering::Above, nullptr); }

void Window::orderBack() { orderIn(WindowOrdering::Below, nullptr); }

// Out is handed to orderOut; for the other orderings an unknown window number gives a null
// relative window.
void Window::orderWindow(WindowOrdering ordering, int relativeToWindowNumber)
{
    if (ordering == WindowOrdering::Out) {
        orderOut();
        return;
    }
    auto relative = Application::shared().windowWithNumber(relativeToWindowNumber);
    orderIn(ordering, relative.get());
}

void Window::orderIn(WindowOrdering ordering, Window* relativeTo)
{
    auto self = sharedAs<Window>();
    // Ordering a closed window in reopens it and registers it with the application again.
    if (m_closed) {
        m_closed = false;
        Application::shared().windowCreated(self);
    }
    // Ordering a miniaturised window in brings it back exactly where it
    // was, as the desktop kept it, and a hidden one where the desktop last
    // put it: not pulled below the menu bar's strip when the user had put
    // it above, at the screen's top edge.
    const bool restoring = m_miniaturized && !m_visible;
    const bool keepsFrame = restoring || m_placedByDesktop;
    m_miniaturized = false;
    bool wasVisible = m_visible;
    if (!wasVisible)
        sendToController(true, true);
    m_hiddenWithParent = false;
    if (!wasVisible)
        applyFrame(m_frame, !keepsFrame);
    m_visible = true;
    // The application is told -1 for Below and 1 for every other ordering.
    Application::shared().windowOrderedIn(*this, ordering == WindowOrdering::Below ? -1 : 1, relativeTo);
    Application::shared().windowSystem().windowDidChange(*this, wasVisible ? WindowChange::Stacking : WindowChange::OrderedIn);
    // Children and the sheet are ordered after the window itself so they land over it, even when
    // the window was already visible.
    showChildren();
    if (!wasVisible) {
        layoutIfNeeded();
        sendToController(true, false);
        setViewsNeedDisplay(true);
    }
}

void Window::orderOut()
{
    // A miniaturized window already had its disappear hooks when it went off screen, so here only
    // the flag is cleared and the desktop is told.
    if (m_miniaturized && !m_visible) {
        // The desktop lets go of the window it kept.
        m_miniaturized = false;
        Application::shared().windowSystem().windowDidChange(*this, WindowChange::OrderedOut);
        return;
    }
    takeOffScreen(WindowChange::OrderedOut);
}

void Window::takeOffScreen(WindowChange change)
{
    // A hidden window returns at once, so the disappear hooks never repeat.
    if (!m_visible)
        return;
    auto self = sharedAs<Window>();
    // viewWillDisappear comes before children and the sheet go, and viewDidDisappear after the
    // window system hears.
    sendToController(false, true);
    hideChildren();
    if (m_sheet)
        m_sheet->orderOut();
    m_visible = false;
    Application::shared().windowOrderedOut(*this);
    Application::shared().windowSystem().windowDidChange(*this, change);
    sendToController(false, false);
}

void Window::miniaturize()
{
    // Refused for windows that are not miniaturizable, not visible, already miniaturized, or shown
    // as a sheet.
    if (!(m_styleMask & WindowStyle::Miniaturizable) || !m_visible || m_miniaturized || m_sheetParent.lock())
        return;
    // Set before taking the window off screen so that a later orderIn sees it as restoring and
    // keeps its frame.
    m_miniaturized = true;
    takeOffScreen(WindowChange::Miniaturized);
}

void Window::desktopDidMiniaturize()
{
    // The desktop already did it, so the style and sheet tests are skipped.
    if (!m_visible || m_miniaturized)
        return;
    m_miniaturized = true;
    takeOffScreen(WindowChange::Miniaturized);
}

void Window::deminiaturize()
{
    if (!m_miniaturized)
        return;
    // Through orderIn, which sees a miniaturized hidden window and brings it back at its kept
    // frame.
    makeKeyAndOrderFront();
}

void Window::showChildren()
{
    // Each child comes forward over the ones before it, so the family keeps
    // its order: a tool bar added over an overlay stays over it.
    for (auto& child : std::vector<std::shared_ptr<Window>>(m_children)) {
        // Children the user hid on their own stay hidden; only those hidden together with the
        // parent come back.
        if (!child->m_visible && !child->m_hiddenWithParent)
            continue;
        auto ordering = child->m_orderingInParent;
        // Above children go over the front-most family member outside their own subtree; Below
        // children go just under the parent.
        child->orderIn(ordering, ordering == WindowOrdering::Above ? frontOfFamily(child.get()) : this);
    }
    if (m_sheet)
        m_sheet->orderIn(WindowOrdering::Above, frontOfFamily(m_sheet.get()));
}

// Returns the first window in the application's ordered list that descends from this one through
// parent or sheet-parent links. Windows under `except` are excluded so a window is never placed
// relative to itself or its own children. Falls back to this window.
Window* Window::frontOfFamily(const Window* except) const
{
    auto belongs = [this, except](const Window& window) {
        for (auto up = window.sharedAs<const Window>(); up;
             up = up->parentWindow() ? up->parentWindow() : up->sheetParent()) {
            if (up.get() == except)
                return false;
            if (up.get() == this)
                return true;
        }
        return false;
    };
    for (const auto& window : Application::shared().orderedWindows())
        if (belongs(*window))
            return window.get();
    return const_cast<Window*>(this);
}

void Window::hideChildren()
{
    // Iterates a copy because orderOut runs hooks. Already hidden children are skipped, so they
    // are not marked to return with the parent.
    for (auto& child : std::vector<std::shared_ptr<Window>>(m_children)) {
        if (!child->m_visible)
            continue;
        child->orderOut();
        // Set after orderOut so that showChildren brings the child back later.
        child->m_hiddenWithParent = true;
    }
}

void Window::sendToController(bool appear, bool will)
{
    if (m_contentViewController)
        m_contentViewController->setAppeared(appear, will);
}

void Window::makeKeyAndOrderFront()
{
    // Ordered in first, since key and main status both need a visible window.
    orderFront();
    makeKeyWindow();
    makeMainWindow();
}

void Window::makeKeyWindow()
{
    if (!canBecomeKeyWindow() || !m_visible)
        return;
    Application::shared().windowBecameKey(this);
}

void Window::makeMainWindow()
{
    if (!canBecomeMainWindow() || !m_visible)
        return;
    Application::shared().windowBecameMain(this);
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }
bool Window::isMainWindow() const { return Application::shared().mainWindow().get() == this; }

bool Window::canBecomeKeyWindow() const
{
    // Titled or resizable windows, and any sheet whatever its style, can become key.
    return (m_styleMask & (WindowStyle::Titled | WindowStyle::Resizable)) != 0 || m_sheetParent.lock() != nullptr;
}

bool Window::canBecomeMainWindow() const
{
    // The same style test as for key, but a sheet is never main.
    return (m_styleMask & (WindowStyle::Titled | WindowStyle::Resizable)) != 0 && !m_sheetParent.lock();
}

void Window::performClose()
{
    auto self = sharedAs<Window>();
    // One road for every close request: the close button's action, which a
    // controller may have pointed elsewhere (to ask for confirmation first).
    auto button = standardWindowButton(WindowButton::Close);
    // A disabled close button, or one with no action, falls back to asking the delegate.
    if (button && button->action() && button->isEnabled()) {
        button->performClick();
        return;
    }
    closeIfDelegateAgrees();
}

void Window::closeIfDelegateAgrees()
{
    auto self = sharedAs<Window>();
    if (auto observer = delegate())
        if (!observer->windowShouldClose(*this))
            return;
    close();
}

void Window::close()
{
    // Closing twice does nothing; a later orderIn reopens the window.
    if (m_closed)
        return;
    auto self = sharedAs<Window>();
    if (auto observer = delegate())
        observer->windowWillClose(*this);
    notify(WillCloseNotification);
    // A sheet that is still up, or waiting, hears that it was cut short.
    if (m_sheet)
        endSheet(*m_sheet, ModalResponse::Abort);
    // Sheets left waiting in the queue get Abort through their completions.
    while (!m_sheetQueue.empty()) {
        auto [sheet, completion] = std::move(m_sheetQueue.front());
        m_sheetQueue.pop_front();
        if (completion)
            completion(ModalResponse::Abort);
    }
    // Iterates a copy because removeChildWindow erases from m_children. Detaching before orderOut
    // leaves each child's hidden-with-parent flag clear, so children are hidden but not closed and
    // do not come back with this window.
    for (auto& child : std::vector<std::shared_ptr<Window>>(m_children)) {
        removeChildWindow(child);
        child->orderOut();
    }
    if (auto parent = parentWindow())
        parent->removeChildWindow(self);
    orderOut();
    // Marked closed only after ordering out, so that orderOut runs in full.
    m_closed = true;
    Application::shared().windowClosed(*this);
    Application::shared().windowSystem().windowDidChange(*this, WindowChange::Closed);
}

// === Child windows

void Window::addChildWindow(const std::shared_ptr<Window>& child, WindowOrdering ordering, ChildMotion motion)
{
    if (!child || child.get() == this)
        return;
    // Walks this window's ancestors; making one of them a child would form a cycle.
    for (auto up = parentWindow(); up; up = up->parentWindow())
        if (up == child) {
            Log::write("window: refused to make a window the child of its own child");
            return;
        }
    if (auto old = child->parentWindow()) {
        // Re-adding an existing child only updates how it orders and moves, and re-orders it when
        // the parent is visible.
        if (old.get() == this) {
            child->m_orderingInParent = ordering;
            child->m_motionInParent = motion;
            if (m_visible)
                child->orderIn(ordering, ordering == WindowOrdering::Above ? frontOfFamily(child.get()) : this);
            return;
        }
        old->removeChildWindow(child);
    }
    m_children.push_back(child);
    child->m_parent = weakAs<Window>();
    child->m_orderingInParent = ordering;
    child->m_motionInParent = motion;
    if (m_visible)
        child->orderIn(ordering, ordering == WindowOrdering::Above ? frontOfFamily(child.get()) : this);
    else if (child->m_visible) {
        child->orderOut();
        child->m_hiddenWithParent = true;
    } else {
        child->m_hiddenWithParent = true;
    }
}

void Window::removeChildWindow(const std::shared_ptr<Window>& child)
{
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return;
    m_children.erase(it);
    // A detached child keeps its visibility but no longer returns with the old parent, and its
    // motion is reset to FollowsParent.
    child->m_parent.reset();
    child->m_hiddenWithParent = false;
    child->m_motionInParent = ChildMotion::FollowsParent;
}

// === Full screen

void Window::toggleFullScreen()
{
    auto self = sharedAs<Window>();
    if (!isFullScreen()) {
        if (m_collectionBehavior & CollectionBehavior::FullScreenNone) {
            Log::write("window: full screen refused by the collection behaviour of \"" + m_title + "\"");
            return;
        }
        auto target = screenOrMain();
        if (!target) {
            Log::write("window: no screen to go full screen on");
            return;
        }
        if (auto observer = delegate())
            observer->windowWillEnterFullScreen(*this);
        m_frameBeforeFullScreen = m_frame;
        // The bit is set before applyFrame, so no titlebar is subtracted and no minimum size
        // applies; the window takes the screen's whole frame, unconstrained.
        m_styleMask |= WindowStyle::FullScreen;
        applyFrame(target->frame(), false);
        // applyFrame re-arranges only when the frame changed, but the style change needs it even
        // if the window already had the screen's frame.
        layoutFrameView();
        if (auto observer = delegate())
            observer->windowDidEnterFullScreen(*this);
        notify(DidEnterFullScreenNotification);
    } else {
        if (auto observer = delegate())
            observer->windowWillExitFullScreen(*this);
        m_styleMask &= ~WindowStyle::FullScreen;
        // Restores the frame saved on entry, unconstrained.
        applyFrame(m_frameBeforeFullScreen, false);
        layoutFrameView();
        if (auto observer = delegate())
            observer->windowDidExitFullScreen(*this);
        notify(DidExitFullScreenNotification);
    }
}

void Window::keyDown(const Event& event)
{
    // Escape leaves full screen; every other key goes to the default responder handling.
    if (event.keyCode() == KeyCode::Escape && isFullScreen()) {
        toggleFullScreen();
        return;
    }
    Responder::keyDown(event);
}

// === Sheets

void Window::beginSheet(const std::shared_ptr<Window>& sheet, std::function<void(long)> completion)
{
    if (!sheet)
        return;
    // Only one sheet is shown at a time; later ones wait with their completions.
    if (m_sheet) {
        Log::write("window: a sheet is already shown on \"" + m_title + "\"; the new one waits for it");
        m_sheetQueue.emplace_back(sheet, std::move(completion));
        return;
    }
    m_sheet = sheet;
    m_sheetCompletion = std::move(completion);
    sheet->m_sheetParent = weakAs<Window>();
    sheet->setFrameOrigin(sheetOrigin(*sheet));
    // A sheet begun on a hidden window is placed but not shown; showChildren orders it in when the
    // parent appears.
    if (m_visible) {
        // Over the window's children too: a sheet on a room hides nothing
        // of its question behind the room's own overlays.
        sheet->orderIn(WindowOrdering::Above, frontOfFamily(sheet.get()));
        sheet->makeKeyWindow();
    }
}

Point Window::sheetOrigin(const Window& sheet) const
{
    const Size size = sheet.m_frame.size;
    Rect content = contentRectForFrameRect(m_frame);
    // Centred on the frame's middle, with its top at the content's top, just under the titlebar.
    Point origin { std::round(m_frame.midX() - size.width / 2), content.maxY() - size.height };
    auto target = screenOrMain();
    if (!target)
        return origin;
    // A question the user cannot reach cannot be answered: one of a window
    // that stands partly off the screen shows whole, its top and left edges
    // first when it is larger than the screen.
    Rect visible = target->visibleFrame();
    // E.g. visible x 0 to 1000, sheet width 400, parent midX 950 give x 750, clamped to 600. A
    // 1200-wide sheet gets min(x, -200), then 0, so its left edge shows.
    origin.x = std::max(std::min(origin.x, visible.maxX() - size.width), visible.minX());
    // The maximum is taken first and the minimum last, so a sheet taller than the screen keeps its
    // top edge visible.
    origin.y = std::min(std::max(origin.y, visible.minY()), visible.maxY() - size.height);
    return origin;
}

void Window::endSheet(Window& sheet, long response)
{
    auto self = sharedAs<Window>();
    if (m_sheet.get() != &sheet) {
        auto queued = std::find_if(m_sheetQueue.begin(), m_sheetQueue.end(),
            [&sheet](const auto& entry) { return entry.first.get() == &sheet; });
        // A queued sheet that is ended before it shows leaves the queue, and its completion gets
        // the response.
        if (queued == m_sheetQueue.end()) {
            Log::write("window: endSheet for a sheet that this window does not show; ignored");
            return;
        }
        auto completion = std::move(queued->second);
        m_sheetQueue.erase(queued);
        if (completion)
            completion(response);
        return;
    }
    auto ended = m_sheet;
    // State is cleared before the completion runs. If the completion begins a sheet itself,
    // startNextSheet finds m_sheet set and the queue waits for that one.
    auto completion = std::move(m_sheetCompletion);
    m_sheet.reset();
    m_sheetCompletion = nullptr;
    ended->orderOut();
    ended->m_sheetParent.reset();
    if (m_visible)
        makeKeyWindow();
    if (completion)
        completion(response);
    startNextSheet();
}

void Window::startNextSheet()
{
    if (m_sheet || m_sheetQueue.empty())
        return;
    auto [sheet, completion] = std::move(m_sheetQueue.front());
    m_sheetQueue.pop_front();
    beginSheet(sheet, std::move(completion));
}

// === Layout and drawing

void Window::setNeedsLayout()
{
    m_needsLayout = true;
    scheduleLayout();
}

void Window::setViewsNeedDisplay(bool needed)
{
    // Covers the whole window, so any partial dirty area is dropped; false clears the request
    // without cancelling a pass already posted.
    m_needsDisplay = needed;
    m_wholeNeedsDisplay = needed;
    m_dirtyArea = {};
    if (needed)
        scheduleLayout();
}

void Window::setNeedsDisplayInRect(const Rect& area)
{
    // Partial areas are united, e.g. (0,0,10,10) and (20,20,5,5) give (0,0,25,25); once the whole
    // window is dirty, parts are not tracked.
    if (!m_wholeNeedsDisplay)
        m_dirtyArea = m_dirtyArea.united(area);
    m_needsDisplay = true;
    scheduleLayout();
}

void Window::scheduleLayout()
{
    // No scheduling during a pass: layoutIfNeeded schedules another itself when requests remain.
    if (m_layoutScheduled || m_inLayout)
        return;
    m_layoutScheduled = true;
    // One deferred pass per turn of the loop, however many requests came.
    RunLoop::main().post([weak = weakAs<Window>()] {
        auto window = weak.lock();
        if (!window)
            return;
        window->m_layoutScheduled = false;
        window->layoutIfNeeded();
        if (window->m_needsDisplay && window->m_visible)
            window->display();
    });
}

namespace {

void runLayoutHooks(View& view)
{
    // Depth-first: a controller's viewWillLayout runs before its view's layout and subtree, and
    // viewDidLayout after the whole subtree.
    auto controller = view.viewController();
    if (controller)
        controller->viewWillLayout();
    view.layout();
    // Copied so layout() may change the subviews without upsetting the loop.
    auto subviews = view.subviews();
    for (auto& sub : subviews)
        runLayoutHooks(*sub);
    if (controller)
        controller->viewDidLayout();
}

} // namespace

void Window::layoutIfNeeded()
{
    // The guard stops a hook's request from starting a nested pass.
    if (m_inLayout || !m_needsLayout)
        return;
    auto self = sharedAs<Window>();
    ensureFrameView();
    m_inLayout = true;
    // Hooks may ask for another pass; a few rounds settle any sane layout.
    for (int round = 0; round < 4 && m_needsLayout; ++round) {
        m_needsLayout = false;
        layoutFrameView();
        ConstraintSolver::solve(*m_frameView);
        runLayoutHooks(*m_frameView);
    }
    m_inLayout = false;
    if (m_needsLayout)
        scheduleLayout();
}

void Window::display()
{
    layoutIfNeeded();
    // A display that nothing asked for draws everything, as it always has.
    if (m_wholeNeedsDisplay || m_dirtyArea.isEmpty())
        m_changedArea.reset();
    else
        m_changedArea = m_dirtyArea;
    m_needsDisplay = false;
    m_wholeNeedsDisplay = false;
    m_dirtyArea = {};
    // No pixels are drawn here: the counter and the window system's NeedsDisplay change mark the
    // window drawn.
    ++m_displayCount;
    Application::shared().windowSystem().windowDidChange(*this, WindowChange::NeedsDisplay);
}

// Observers receive this window as the notification's object.
void Window::notify(const char* name) { NotificationCenter::defaultCenter().post(name, this); }

} // namespace platform
