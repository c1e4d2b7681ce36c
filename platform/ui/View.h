#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Responder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Cursor;
class Painter;
class TrackingArea;
class ViewController;
class Window;

// A rectangle of a window's content: a frame in its superview's coordinates,
// bounds in its own (origin at the bottom left, or the top left when
// flipped), subviews in back-to-front order, optional layer properties,
// drawing, tracking areas, cursor rectangles and constraint layout.
//
// Build subviews in initialize() (or later), not in the constructor: a view
// hands out weak references to itself only once a shared pointer owns it.
class View : public Responder {
public:
    // A side of intrinsicContentSize() that the view does not state.
    static constexpr double NoIntrinsicMetric = -1;

    explicit View(Rect frame = {});
    ~View() override;

    // === Identity
    // The class name other code may look a view up by.
    virtual std::string className() const { return "View"; }
    const std::string& identifier() const { return m_identifier; }
    void setIdentifier(std::string identifier) { m_identifier = std::move(identifier); }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // The identifier, else the class name; for logs and tree dumps.
    std::string debugName() const;

    // === Tree
    std::shared_ptr<View> superview() const { return m_superview.lock(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    // Adds `view` on top of the other subviews. A view that has another
    // superview leaves it first, dropping the constraints that tie it there;
    // adding a view that is already a subview brings it to the front.
    void addSubview(const std::shared_ptr<View>& view);
    void addSubview(const std::shared_ptr<View>& view, bool above, const std::shared_ptr<View>& relativeTo);
    void removeFromSuperview();
    bool isDescendantOf(const View& ancestor) const;
    std::shared_ptr<View> viewWithTag(int tag);
    std::shared_ptr<Window> window() const;
    std::shared_ptr<ViewController> viewController() const { return m_viewController.lock(); }
    void setViewController(std::weak_ptr<ViewController> controller) { m_viewController = std::move(controller); }
    std::shared_ptr<Responder> nextResponder() const override;

    // === Geometry
    const Rect& frame() const { return m_frame; }
    void setFrame(const Rect& frame);
    void setFrameOrigin(Point origin);
    void setFrameSize(Size size);
    Rect bounds() const { return { m_boundsOrigin, m_frame.size }; }
    void setBoundsOrigin(Point origin);
    // Flipped views count y from the top edge downwards.
    virtual bool isFlipped() const { return m_flipped; }
    void setFlipped(bool flipped);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    bool isHiddenOrHasHiddenAncestor() const;
    double alphaValue() const { return m_alpha; }
    void setAlphaValue(double alpha);
    // Converts between this view and `other` (null: the window's coordinates).
    Point convertPointToView(Point point, const View* other) const;
    Point convertPointFromView(Point point, const View* other) const;
    Rect convertRectToView(const Rect& rect, const View* other) const;
    Rect convertRectFromView(const Rect& rect, const View* other) const;
    // The part of the bounds not clipped away by ancestors; empty when hidden
    // or not in a window.
    Rect visibleRect() const;
    // The deepest visible view under `point`, given in the superview's coordinates.
    virtual std::shared_ptr<View> hitTest(Point point);

    // === Drawing
    void setNeedsDisplay(bool needed = true);
    // Only `area` (in the view's coordinates) changed: the window redraws that.
    void setNeedsDisplayInRect(const Rect& area);
    bool needsDisplay() const { return m_needsDisplay; }
    // Draws now (headless: marks the window drawn).
    void display();
    // Draws the view's own content in its own coordinates; subviews draw themselves.
    virtual void draw(Painter& painter, const Rect& dirtyRect);
    virtual bool isOpaque() const { return false; }
    // Whether the view puts something on screen at `point` (own coordinates),
    // for windows that let clicks through their transparent parts.
    virtual bool drawsContentAt(Point point) const;

    // === Layer
    bool wantsLayer() const { return m_wantsLayer; }
    void setWantsLayer(bool wants);
    // The view's layer; asking for it makes the view layer-backed.
    Layer& layer();
    const Layer* layerIfAny() const { return m_layer.get(); }

    // === Tracking areas and cursor rectangles
    void addTrackingArea(const std::shared_ptr<TrackingArea>& area);
    void removeTrackingArea(const std::shared_ptr<TrackingArea>& area);
    const std::vector<std::shared_ptr<TrackingArea>>& trackingAreas() const { return m_trackingAreas; }
    // Called when the view joins a window and whenever its geometry changes.
    virtual void updateTrackingAreas() { }
    void addCursorRect(const Rect& rect, const std::shared_ptr<Cursor>& cursor);
    void discardCursorRects() { m_cursorRects.clear(); }
    struct CursorRect {
        Rect rect;
        std::shared_ptr<Cursor> cursor;
    };
    const std::vector<CursorRect>& cursorRects() const { return m_cursorRects; }

    // === Layout
    virtual Size intrinsicContentSize() const { return { NoIntrinsicMetric, NoIntrinsicMetric }; }
    virtual void invalidateIntrinsicContentSize();
    virtual double baselineOffsetFromBottom() const { return 0; }
    // Adds the constraints the block makes (this view is their first item).
    void makeConstraints(const std::function<void(ConstraintMaker&)>& block);
    // Drops this view's constraints, then makes new ones.
    void remakeConstraints(const std::function<void(ConstraintMaker&)>& block);
    // Replaces constraints on the same attribute and anchor; adds the others.
    void updateConstraints(const std::function<void(ConstraintMaker&)>& block);
    void removeAllConstraints();
    const std::vector<LayoutConstraint>& constraints() const { return m_constraints; }
    ViewAnchor leftAnchor() { return anchor(LayoutAttribute::Left); }
    ViewAnchor rightAnchor() { return anchor(LayoutAttribute::Right); }
    ViewAnchor topAnchor() { return anchor(LayoutAttribute::Top); }
    ViewAnchor bottomAnchor() { return anchor(LayoutAttribute::Bottom); }
    ViewAnchor widthAnchor() { return anchor(LayoutAttribute::Width); }
    ViewAnchor heightAnchor() { return anchor(LayoutAttribute::Height); }
    ViewAnchor centerXAnchor() { return anchor(LayoutAttribute::CenterX); }
    ViewAnchor centerYAnchor() { return anchor(LayoutAttribute::CenterY); }
    ViewAnchor anchor(LayoutAttribute attribute);
    void setNeedsLayout();
    // Solves the constraints below this view now (the window's when it has one).
    void layoutSubtreeIfNeeded();
    // Called after each layout pass that covered this view.
    virtual void layout() { }

    // === Input
    virtual bool acceptsFirstMouse(const Event&) const { return true; }
    // Whether a press on this view may drag a window that moves by its background.
    virtual bool mouseDownCanMoveWindow() const;
    // Whether a press here drags any movable window, movable by its
    // background or not (the title bar).
    virtual bool isWindowDragArea() const { return false; }

    // === Tree hooks
    virtual void viewWillMoveToWindow(Window*) { }
    virtual void viewDidMoveToWindow() { }
    virtual void viewDidMoveToSuperview() { }
    virtual void didAddSubview(View&) { }
    virtual void willRemoveSubview(View&) { }

    // Used by the window when it becomes or stops being this view's host.
    void setHostWindow(const std::weak_ptr<Window>& window);
    // Drops constraints that tie `leaving` (or views under it) to views
    // outside it, anywhere below this view.
    void dropConstraintsCrossing(const View& leaving);
    // Sets the frame as a layout pass does: no new layout request.
    void setFrameFromLayout(const Rect& frame);

protected:
    // Called after the frame's size or place changed.
    virtual void frameDidChange(const Rect&) { }

private:
    void moveToWindow(const std::shared_ptr<Window>& window);
    void geometryChanged(const Rect& oldFrame, bool fromLayout);
    void notifyTrackingSubtree();
    void insertSubview(const std::shared_ptr<View>& view, std::size_t index);

    std::string m_identifier;
    int m_tag { 0 };
    std::weak_ptr<View> m_superview;
    std::vector<std::shared_ptr<View>> m_subviews;
    std::weak_ptr<Window> m_window;
    std::weak_ptr<ViewController> m_viewController;

    Rect m_frame;
    Point m_boundsOrigin;
    bool m_flipped { false };
    bool m_hidden { false };
    double m_alpha { 1 };

    bool m_needsDisplay { true };
    bool m_wantsLayer { false };
    std::unique_ptr<Layer> m_layer;

    std::vector<std::shared_ptr<TrackingArea>> m_trackingAreas;
    std::vector<CursorRect> m_cursorRects;
    std::vector<LayoutConstraint> m_constraints;
};

} // namespace platform
