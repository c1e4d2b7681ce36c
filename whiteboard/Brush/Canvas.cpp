/*
 * Implements the whiteboard canvas. Mouse events become strokes through touchesBegan, touchesMoved
 * and touchesEnded. Each point is smoothed by m_bezierGenerator, and feedStrokePoint cuts the
 * curve into brush segments. drawLines appends those to CanvasData's current element and renders
 * only the new lines. A stroke is in progress exactly while the smoother holds points.
 * finishStroke closes the element, pairs it with its outline for hit testing, and empties the
 * smoother. Erase mode selects the topmost outline under the pointer on moves and removes it on
 * release. setUpEngine must run first: until then m_data and the brushes are null, and most
 * methods return early.
 */
#include "whiteboard/Brush/Canvas.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/Window.h"
#include "whiteboard/Brush/LineStrip.h"
#include "whiteboard/Brush/Printer.h"
#include "whiteboard/Brush/RenderingDelegate.h"
#include "whiteboard/Brush/SelectionFrameView.h"
#include "whiteboard/MetalBase/BackingScale.h"
#include "whiteboard/MetalBase/PointMath.h"
#include "whiteboard/MetalBase/RenderTarget.h"


Canvas::Canvas(platform::Rect frame, std::shared_ptr<platform::gpu::Device> device)
    : MetalView(frame, std::move(device))
{
}

Canvas::~Canvas() = default;

// === Set-up

void Canvas::setUpEngine()
{
    MetalView::setUpEngine();
    auto self = engineCanvas();
    m_defaultBrush = Brush::create(std::string(DefaultBrushName), std::nullopt, self);
    // The default brush is the current one until setCurrentBrush replaces it.
    m_currentBrush = m_defaultBrush;
    m_printer = Brush::create<Printer>(std::string(PrinterName), std::nullopt, self);
    m_data = std::make_shared<CanvasData>();
}

// === Brushes and textures

std::shared_ptr<Brush> Canvas::brushNamed(const std::optional<std::string>& name) const
{
    if (!name)
        return nullptr;
    // Linear scan; a later brush with a duplicate name is never found.
    for (const auto& brush : m_registeredBrushes) {
        if (brush->name() == *name)
            return brush;
    }
    return nullptr;
}

std::shared_ptr<KPTexture> Canvas::textureWithID(const std::string& id) const
{
    for (const auto& texture : m_textures) {
        if (texture->id() == id)
            return texture;
    }
    return nullptr;
}

std::shared_ptr<KPTexture> Canvas::registerTexture(std::shared_ptr<KPTexture> texture)
{
    if (!texture)
        return nullptr;
    // An id already known wins, and the given texture is dropped, so one id maps to one texture.
    if (auto known = textureWithID(texture->id()))
        return known;
    m_textures.push_back(texture);
    return texture;
}

std::shared_ptr<KPTexture> Canvas::textureFromData(std::span<const std::uint8_t> data, std::optional<std::string> id)
{
    // Without an id nothing is looked up, and each call makes and records a new texture.
    if (id) {
        if (auto known = textureWithID(*id))
            return known;
    }
    auto texture = MetalView::textureFromData(data, std::move(id));
    m_textures.push_back(texture);
    return texture;
}

// === The rooms' tools

void Canvas::changeSizeAction(double size)
{
    if (!m_currentBrush)
        return;
    m_currentBrush->setPointSize(size * 2);
    // Reads back what the brush kept rather than size * 2. The next stroke's outline width comes
    // from this, at touchesBegan.
    m_brushSize = m_currentBrush->pointSize();
}

void Canvas::changeColorBrush(const platform::Color& color)
{
    if (m_currentBrush)
        m_currentBrush->setColor(color);
}

void Canvas::updateCursorStatus(bool status)
{
    // Entering laser-pen mode closes a held stroke; leaving it changes nothing else.
    if (status)
        finishStroke();
    m_cursorStatus = status;
}

void Canvas::eraserBrush(bool status)
{
    if (status) {
        // A stroke still held when erasing starts is finished as it stands.
        finishStroke();
        m_eraseStatus = true;
        if (m_trackingArea)
            removeTrackingArea(m_trackingArea);
        // The area covers the current bounds, and an earlier area is removed first, so repeated
        // calls never stack areas.
        m_trackingArea = std::make_shared<platform::TrackingArea>(bounds(), kEraseTrackingOptions, weakAs<Canvas>());
        addTrackingArea(m_trackingArea);
        return;
    }
    m_eraseStatus = false;
    if (m_trackingArea)
        removeTrackingArea(m_trackingArea);
}

void Canvas::changeCrusor()
{
    auto cursor = std::make_shared<platform::Cursor>(platform::Image::named("wb_laserpen_sursor"), platform::Point { 0, 0 });
    if (auto host = window()) {
        if (auto content = host->contentView())
            content->addCursorRect(content->bounds(), cursor);
    }
    cursor->push();
}

// === Coordinates

platform::Point Canvas::viewLocation(const platform::Event& event) const
{
    return convertPointFromView(event.locationInWindow(), nullptr);
}

Pan Canvas::panForEvent(const platform::Event& event) const
{
    // The frame height lets Pan map the view's bottom-left origin to drawing coordinates.
    return Pan::fromViewLocation(viewLocation(event), frame().height());
}

ElementOutlines::Placement Canvas::outlinePlacement() const { return { scale(), contentOffset() }; }

std::vector<std::shared_ptr<StrokeOutline>> Canvas::pathArray()
{
    std::vector<std::shared_ptr<StrokeOutline>> outlines;
    if (!m_data)
        return outlines;
    auto placement = outlinePlacement();
    // One outline per element, so index i here matches elements()[i].
    for (const auto& element : m_data->elements())
        outlines.push_back(m_outlines.outlineFor(element, placement));
    return outlines;
}

// === Mouse input

void Canvas::mouseDown(const platform::Event& event)
{
    if (m_cursorStatus || m_eraseStatus)
        return;
    // Posted before the rendering delegate is asked, so a refused line start still posts.
    platform::NotificationCenter::defaultCenter().post(WhiteboardNotification, nullptr);
    touchesBeganWithEvent(event);
}

void Canvas::mouseDragged(const platform::Event& event)
{
    if (m_cursorStatus || m_eraseStatus)
        return;
    touchesMovedWithEvent(event);
}

void Canvas::mouseUp(const platform::Event& event)
{
    if (m_cursorStatus)
        return;
    if (m_eraseStatus) {
        // The stroke under the pointer now, not the one under the last move:
        // the pointer may have moved (or been dragged) since.
        selectOutlineAt(panForEvent(event).point);
        eraseSelected();
        return;
    }
    touchesEndedWithEvent(event);
}

void Canvas::mouseMoved(const platform::Event& event)
{
    // Only the erase tracking area asks for moves, so this only runs in erase mode.
    if (!m_eraseStatus)
        return;
    selectOutlineAt(panForEvent(event).point);
}

void Canvas::touchesBeganWithEvent(const platform::Event& event)
{
    if (m_cursorStatus || m_eraseStatus)
        return;
    // A press while a stroke is still held (its release never came) first
    // finishes that stroke.
    finishStroke();
    Pan pan = panForEvent(event);
    // The outline width is fixed here; a size change mid-stroke affects only the next stroke.
    m_strokeOutline = std::make_shared<StrokeOutline>(m_brushSize);
    m_strokeOutline->moveTo(pan.point);
    m_lastOutlinePoint = pan.point;
    m_lastRenderedPan = pan;
    if (auto delegate = renderingDelegate(); delegate && !delegate->allowLineStart(*this, pan.point, pan.force)) {
        // No point is fed to the smoother, so isStrokeInProgress stays false and the following
        // moves and release are ignored.
        m_lastRenderedPan.reset();
        return;
    }
    m_bezierGenerator.startAt(pan.point);
    feedStrokePoint(pan.point, m_bezierGenerator, pan.force, false);
    m_actionObservers->strokeBegan(*this, pan.point, pan.force);
}

void Canvas::touchesMovedWithEvent(const platform::Event& event)
{
    if (m_cursorStatus || m_eraseStatus || !isStrokeInProgress())
        return;
    Pan pan = panForEvent(event);
    if (m_strokeOutline) {
        m_strokeOutline->addLineTo(pan.point);
        m_lastOutlinePoint = pan.point;
    }
    if (m_lastRenderedPan && m_lastRenderedPan->point == pan.point)
        return;
    feedStrokePoint(pan.point, m_bezierGenerator, pan.force, false);
    m_actionObservers->strokeMoved(*this, pan.point, pan.force);
}

void Canvas::touchesEndedWithEvent(const platform::Event& event)
{
    // A release without a stroke in progress changes nothing.
    if (m_cursorStatus || m_eraseStatus || !isStrokeInProgress())
        return;
    Pan pan = panForEvent(event);
    const auto& points = m_bezierGenerator.points();
    // With fewer than three smoothed points the input is drawn as a tap from the first to the last
    // point.
    if (points.size() >= 3) {
        feedStrokePoint(pan.point, m_bezierGenerator, pan.force, true);
        // The smoothed curve stops halfway along its last input segment; the
        // stroke is carried on to where the button was released, which the
        // outline reaches too.
        if (m_lastRenderedPan && m_lastRenderedPan->point != pan.point && m_currentBrush) {
            drawLines(m_currentBrush->segmentsBetweenPans(*m_lastRenderedPan, pan));
            m_lastRenderedPan = pan;
        }
        if (m_strokeOutline && m_lastOutlinePoint != pan.point)
            m_strokeOutline->addLineTo(pan.point);
    } else {
        drawTap(points.front(), points.back());
        // A tap's path has no length; a short diagonal through the dot makes
        // it hittable wherever the dot shows.
        if (m_strokeOutline)
            ElementOutlines::addDot(*m_strokeOutline, points.back(), m_strokeOutline->lineWidth());
    }
    if (m_currentBrush) {
        auto closing = m_currentBrush->closingSegments(pan);
        if (!closing.empty())
            drawLines(closing);
    }
    // Observers hear of the end while the stroke's element is still current; finishStroke then
    // closes it.
    m_actionObservers->strokeEnded(*this, pan.point, pan.force);
    finishStroke();
}

void Canvas::feedStrokePoint(platform::Point point, BezierGenerator& smoother, double force, bool isEnd)
{
    auto curve = smoother.addPoint(point);
    if (curve.size() < 2 || !m_currentBrush)
        return;
    // Before anything is drawn, the stroke starts at the curve's first point with the new force.
    Pan last = m_lastRenderedPan ? *m_lastRenderedPan : Pan { curve.front(), force };
    auto k = curve.size() - 1;
    // The force is spread over the curve. For example, last force 0.2, new force 0.6 and four
    // curve points (k = 3) give a step of 0.1. Emitted points then carry 0.3, 0.4 and 0.5, and a
    // skipped point adds nothing.
    double forceStep = (force - last.force) / static_cast<double>(k + 1);
    double step = m_currentBrush->pointStep();
    std::vector<KPLine> lines;
    for (std::size_t i = 1; i <= k; ++i) {
        // A point closer than pointStep to the last drawn one is skipped, unless the step is 1 or
        // less or this is the end's final point.
        if (!((isEnd && i == k) || step <= 1 || distanceBetween(last.point, curve[i]) >= step))
            continue;
        Pan next { curve[i], last.force + forceStep };
        auto segments = m_currentBrush->segmentsBetweenPans(last, next);
        lines.insert(lines.end(), segments.begin(), segments.end());
        last = next;
        m_lastRenderedPan = next;
    }
    // All segments of this call go to drawLines together: one append, one render, one commit.
    drawLines(lines);
}

void Canvas::drawLines(const std::vector<KPLine>& lines)
{
    if (lines.empty() || !m_data || !m_currentBrush)
        return;
    // Recorded even when there is no screen target, so a later redraw still shows them.
    m_data->appendStrokeLines(lines, m_currentBrush);
    // Only the new part is drawn; the rest of the stroke is on screen already.
    auto target = screenTarget();
    if (!target)
        return;
    LineStrip part(lines, m_currentBrush);
    part.renderOn(target);
    target->commitCommands();
}

void Canvas::drawTap(platform::Point from, std::optional<platform::Point> to)
{
    if (auto delegate = renderingDelegate(); delegate && !delegate->allowTap(*this, from))
        return;
    if (m_currentBrush)
        drawLines(m_currentBrush->segmentsBetweenPoints(from, to.value_or(from)));
}

void Canvas::finishStroke()
{
    if (!isStrokeInProgress())
        return;
    // The stroked form is what erasing hit-tests against.
    if (m_strokeOutline && !m_strokeOutline->isStroked())
        m_strokeOutline->replaceByStrokedOutline();
    if (m_data) {
        // The element being drawn is this stroke's: the last stroke's was
        // closed when it finished. A stroke that drew nothing has no element
        // and its outline is dropped, so every outline has its element.
        if (auto element = m_data->currentElement())
            m_outlines.pair(element, m_strokeOutline);
        m_data->closeCurrentElement();
    }
    // Emptying the smoother ends the stroke, so a second finishStroke returns at once.
    m_bezierGenerator.reset();
    m_lastRenderedPan.reset();
}

// === Erasing

void Canvas::clearSelection()
{
    // -1 means nothing is selected; eraseSelected checks for it.
    m_selectedIndex = -1;
    m_selectedOutline.reset();
}

void Canvas::selectOutlineAt(platform::Point point)
{
    clearSelection();
    if (!m_data)
        return;
    auto placement = outlinePlacement();
    auto index = m_outlines.topmostAt(m_data->elements(), point, placement);
    if (index < 0)
        return;
    m_selectedIndex = index;
    m_selectedOutline = m_outlines.outlineFor(m_data->elements()[static_cast<std::size_t>(index)], placement);
}

void Canvas::eraseSelected()
{
    if (!m_selectedOutline || m_selectedIndex < 0 || !m_data)
        return;
    // The element is taken before removal, since the index names another element afterwards.
    auto element = m_data->elements()[static_cast<std::size_t>(m_selectedIndex)];
    if (!m_data->removeElement(m_selectedIndex))
        return;
    // Forgets the removed element's cached outline.
    m_outlines.forget(*element);
    clearSelection();
    // Removal leaves the stroke's pixels on screen, so everything is drawn again.
    redrawContent();
}

// === Element list, undo, redo, redraw

void Canvas::addActionObserver(const std::shared_ptr<ActionObserver>& observer)
{
    m_actionObservers->dropDeadBoxes();
    m_actionObservers->attach(observer);
}

void Canvas::replaceData(bool redraw)
{
    if (!m_data)
        return;
    // A held stroke is closed into the old list before that list is swapped out.
    finishStroke();
    auto old = m_data;
    m_data = std::make_shared<CanvasData>();
    m_data->setObservers(old->observers());
    clearSelection();
    if (redraw)
        redrawContent();
    // Observers get the old and new lists after any redraw.
    m_data->observers()->dataReplaced(*old, *m_data);
}

void Canvas::replaceElements(CanvasData::ElementList elements)
{
    if (!m_data)
        return;
    // A stroke in progress is the current element, not one of the finished
    // ones: it goes on across the change and closes into the new list.
    m_data->setElements(std::move(elements));
    clearSelection();
}

void Canvas::undoElement()
{
    if (!m_data)
        return;
    // Undo during a stroke takes the whole stroke back, not the part so far.
    finishStroke();
    // undoStep reports whether anything changed, and only then is the screen redrawn.
    if (m_data->undoStep())
        redrawContent();
}

void Canvas::redoElement()
{
    if (m_data && m_data->redoStep())
        redrawContent();
}

void Canvas::redrawContent(std::shared_ptr<RenderTarget> target)
{
    if (!target)
        target = screenTarget();
    if (!target || !m_data)
        return;
    // A redraw in the middle of a stroke (a layout pass) keeps the stroke
    // open, so it stays one element with one outline.
    if (!isStrokeInProgress())
        m_data->closeCurrentElement();
    target->applyDrawableSize(drawableSize());
    target->clearContents();
    for (const auto& element : m_data->elements())
        element->renderOn(target);
    // The current element is drawn last, over the finished ones.
    if (auto current = m_data->currentElement())
        current->renderOn(target);
    target->commitCommands();
    m_actionObservers->redrawn(*this, *target);
}

void Canvas::clearCanvas(bool display)
{
    finishStroke();
    MetalView::clearCanvas(display);
    // With display false the elements stay and are shown again by the next redraw.
    if (display && m_data)
        m_data->clearElements();
    clearSelection();
}

// === Scale, zoom and scrolling

double Canvas::scale() const
{
    auto target = screenTarget();
    // Before a target exists, the main screen's factor is reported instead.
    return target ? target->scale() : BackingScale::mainScreen();
}

void Canvas::setScale(double scale)
{
    if (auto target = screenTarget())
        target->setScale(scale);
}

double Canvas::zoom() const
{
    auto target = screenTarget();
    return target ? target->zoom() : 1.0;
}

void Canvas::setZoom(double zoom)
{
    if (auto target = screenTarget())
        target->setZoom(zoom);
}

platform::Point Canvas::contentOffset() const
{
    auto target = screenTarget();
    return target ? target->contentOffset() : platform::Point {};
}

void Canvas::setContentOffset(platform::Point offset)
{
    if (auto target = screenTarget())
        target->setContentOffset(offset);
}

platform::Size Canvas::logicalSize() const
{
    // Uses the main screen's factor, not the target's scale. For example, a 2048 × 1536 drawable
    // at factor 2 gives 1024 × 768 points.
    double factor = BackingScale::mainScreen();
    platform::Size pixels = drawableSize();
    return { pixels.width / factor, pixels.height / factor };
}

void Canvas::showSelectionFrame(const StrokeOutline& outline)
{
    platform::Rect box = outline.boundingBox();
    if (box.isEmpty())
        return;
    // The outline is in drawing coordinates (origin top-left); the frame is
    // placed in the view's own.
    platform::Rect frame { box.x(), bounds().height() - box.maxY(), box.width(), box.height() };
    auto view = platform::create<SelectionFrameView>(frame);
    // Only a weak reference is kept; the getter returns none once the view is gone.
    m_dottedLineRectContext = view;
    addSubview(view);
}

// === Layout

void Canvas::layout()
{
    MetalView::layout();
    // After layout the drawable may have new contents, so everything is drawn again.
    redrawContent();
}

void Canvas::frameDidChange(const platform::Rect& oldFrame)
{
    MetalView::frameDidChange(oldFrame);
    redrawContent();
}
