#pragma once

#include "whiteboard/Brush/ActionObserverPool.h"
#include "whiteboard/Brush/BezierGenerator.h"
#include "whiteboard/Brush/Brush.h"
#include "whiteboard/Brush/CanvasData.h"
#include "whiteboard/Brush/ElementOutlines.h"
#include "whiteboard/Brush/EngineCanvas.h"
#include "whiteboard/Brush/Pan.h"
#include "whiteboard/Brush/StrokeOutline.h"
#include "whiteboard/MetalBase/KPTexture.h"
#include "whiteboard/MetalBase/MetalView.h"
#include "whiteboard/MetalBase/MetalViewRenderer.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {
class Cursor;
class Event;
class TrackingArea;
} // namespace platform

class Printer;
class RenderingDelegate;
class SelectionFrameView;

// The whiteboard's drawing view: turns left-button mouse input into strokes
// (smoothed, drawn at once, kept in the element list), keeps for every
// stroke the outline erasing tests, deletes the topmost stroke under the
// pointer in erase mode, ignores input in laser-pen mode, and holds the
// brushes, textures, element list, undo, redo and full redraw.
//
// Made with platform::create<Canvas>(frame); its set-up makes the default
// brush, the printer and the element list.
class Canvas : public MetalView, public EngineCanvas {
public:
    // Posted (no sender, no dictionary) when a stroke starts.
    static constexpr const char* WhiteboardNotification = "WHITEBOARD_NOTIFICATION_NAME";
    static constexpr const char* DefaultBrushName = "lineavo.default";
    static constexpr const char* PrinterName = "lineavo.printer";
    // Mouse entered and exited, mouse moved, always active.
    static constexpr unsigned kEraseTrackingOptions = 131;

    explicit Canvas(platform::Rect frame = {}, std::shared_ptr<platform::gpu::Device> device = nullptr);
    ~Canvas() override;
    std::string className() const override { return "Canvas"; }

    // === What brushes see of the canvas
    std::shared_ptr<platform::gpu::Device> device() const override { return MetalView::device(); }
    platform::gpu::PixelFormat colorPixelFormat() const override { return MetalView::colorPixelFormat(); }
    std::shared_ptr<RenderTarget> screenTarget() const override { return MetalView::screenTarget(); }
    void setCurrentBrush(std::shared_ptr<Brush> brush) override { m_currentBrush = std::move(brush); }
    // The first texture made through the canvas under `id`.
    std::shared_ptr<KPTexture> textureWithID(const std::string& id) const override;

    // === The rooms' tools
    // The brush draws 2 x `size` points wide; new strokes' outlines follow.
    void changeSizeAction(double size);
    void changeColorBrush(const platform::Color& color);
    // Laser-pen mode: presses, drags and releases are ignored.
    void updateCursorStatus(bool status);
    // Erase mode: the pointer is tracked and a release deletes the stroke under it.
    void eraserBrush(bool status);
    void updateThroughStatus(bool) { }
    void cleanObjCanvas() { }
    // Shows the laser-pen cursor over the window's content.
    void changeCrusor();

    // === Stroke and erase state
    double brushSize() const { return m_brushSize; }
    bool eraseStatus() const { return m_eraseStatus; }
    bool cursorStatus() const { return m_cursorStatus; }
    // The outline of each finished element, in element order; none for an
    // element that cannot be hit (a picture).
    std::vector<std::shared_ptr<StrokeOutline>> pathArray();
    // The outline of the stroke in progress, or of the last stroke.
    const std::shared_ptr<StrokeOutline>& contextRef() const { return m_strokeOutline; }
    // The outline the pointer was last over in erase mode, and its position.
    const std::shared_ptr<StrokeOutline>& selectedContextRef() const { return m_selectedOutline; }
    std::int64_t selectedIndex() const { return m_selectedIndex; }
    const std::shared_ptr<platform::TrackingArea>& trackingArea() const { return m_trackingArea; }
    const BezierGenerator& bezierGenerator() const { return m_bezierGenerator; }
    const std::optional<Pan>& lastRenderedPan() const { return m_lastRenderedPan; }
    bool isStrokeInProgress() const { return !m_bezierGenerator.points().empty(); }

    // === Brushes
    const std::shared_ptr<Brush>& defaultBrush() const { return m_defaultBrush; }
    const std::shared_ptr<Printer>& printer() const { return m_printer; }
    const std::shared_ptr<Brush>& currentBrush() const { return m_currentBrush; }
    const std::vector<std::shared_ptr<Brush>>& registeredBrushes() const { return m_registeredBrushes; }
    // A brush of `BrushClass` (Brush or a subclass) on the texture with that
    // id, added to the registered brushes; no texture is made.
    template<typename BrushClass = Brush>
    std::shared_ptr<BrushClass> registerBrushWithTexture(std::optional<std::string> name,
        std::optional<std::string> textureID)
    {
        auto brush = Brush::create<BrushClass>(std::move(name), std::move(textureID), engineCanvas());
        m_registeredBrushes.push_back(brush);
        return brush;
    }
    // The same on a new texture made from the image data. Raises GpuError
    // when no texture can be made; nothing is added then.
    template<typename BrushClass = Brush>
    std::shared_ptr<BrushClass> registerBrushFromImageData(std::optional<std::string> name,
        std::span<const std::uint8_t> data)
    {
        auto texture = textureFromData(data, std::nullopt);
        return registerBrushWithTexture<BrushClass>(std::move(name), texture->id());
    }
    // The same from an image file; raises GpuError when it cannot be read.
    template<typename BrushClass = Brush>
    std::shared_ptr<BrushClass> registerBrushFromImageFile(std::optional<std::string> name,
        const std::filesystem::path& file)
    {
        auto data = MetalViewRenderer::readImageFile(file);
        return registerBrushFromImageData<BrushClass>(std::move(name), data);
    }
    // The first registered brush of that name; none for no name.
    std::shared_ptr<Brush> brushNamed(const std::optional<std::string>& name) const;

    // === Textures
    const std::vector<std::shared_ptr<KPTexture>>& textures() const { return m_textures; }
    // The texture already registered under the id of `texture`, else
    // `texture` itself, recorded (a texture decoded elsewhere).
    std::shared_ptr<KPTexture> registerTexture(std::shared_ptr<KPTexture> texture);
    // The texture already made under `id`, else a new one, recorded.
    std::shared_ptr<KPTexture> textureFromData(
        std::span<const std::uint8_t> data, std::optional<std::string> id = std::nullopt) override;

    // === Element list, observers, undo and redo
    const std::shared_ptr<CanvasData>& data() const { return m_data; }
    const std::shared_ptr<ActionObserverPool>& actionObservers() const { return m_actionObservers; }
    void addActionObserver(const std::shared_ptr<ActionObserver>& observer);
    std::shared_ptr<RenderingDelegate> renderingDelegate() const { return m_renderingDelegate.lock(); }
    void setRenderingDelegate(std::weak_ptr<RenderingDelegate> delegate) { m_renderingDelegate = std::move(delegate); }
    // A new empty element list that keeps the old one's observers.
    void replaceData(bool redraw);
    // Replaces the finished elements as a whole (a document read in); the
    // undo history, the cleared groups and a stroke in progress stay as they
    // are. The strokes' outlines follow from their segments.
    void replaceElements(CanvasData::ElementList elements);
    void undoElement();
    void redoElement();
    // Draws every element afresh on `target` (the screen target when none)
    // and commits. The stroke in progress stays one stroke.
    void redrawContent(std::shared_ptr<RenderTarget> target = nullptr);
    // Blanks the screen target; with `display` the elements are cleared too.
    void clearCanvas(bool display = true) override;

    // === Scale, zoom and scrolling of the screen target
    // Reading has no side effect: the target's scale, else the main screen's
    // backing scale factor.
    double scale() const;
    void setScale(double scale);
    double zoom() const;
    void setZoom(double zoom);
    platform::Point contentOffset() const;
    void setContentOffset(platform::Point offset);
    // In points.
    virtual platform::Size logicalSize() const;

    // === Settings nothing in the lesson uses
    bool forceEnabled() const { return m_forceEnabled; }
    void setForceEnabled(bool enabled) { m_forceEnabled = enabled; }
    const std::shared_ptr<platform::Cursor>& laserPenCursor() const { return m_laserPenCursor; }
    void setLaserPenCursor(std::shared_ptr<platform::Cursor> cursor) { m_laserPenCursor = std::move(cursor); }
    // Frames the outline's bounding box with a thin line, as a subview.
    void showSelectionFrame(const StrokeOutline& outline);
    // Where the last selection frame was drawn: its view, while the canvas
    // still shows it; none before the first.
    std::shared_ptr<SelectionFrameView> dottedLineRectContext() const { return m_dottedLineRectContext.lock(); }

    // === Mouse input
    void mouseDown(const platform::Event& event) override;
    void mouseDragged(const platform::Event& event) override;
    void mouseUp(const platform::Event& event) override;
    void mouseMoved(const platform::Event& event) override;
    void touchesBeganWithEvent(const platform::Event& event);
    void touchesMovedWithEvent(const platform::Event& event);
    void touchesEndedWithEvent(const platform::Event& event);

    void setUpEngine() override;
    void layout() override;

protected:
    void frameDidChange(const platform::Rect& oldFrame) override;

private:
    std::shared_ptr<EngineCanvas> engineCanvas() { return sharedAs<Canvas>(); }
    // The event's place in the canvas's own coordinates (origin bottom-left).
    platform::Point viewLocation(const platform::Event& event) const;
    Pan panForEvent(const platform::Event& event) const;
    ElementOutlines::Placement outlinePlacement() const;

    void feedStrokePoint(platform::Point point, BezierGenerator& smoother, double force, bool isEnd);
    void drawLines(const std::vector<KPLine>& lines);
    void drawTap(platform::Point from, std::optional<platform::Point> to);
    // Pairs the stroke's outline with its element, closes the element and
    // forgets the stroke's points.
    void finishStroke();
    // Runs the hit test at a point in drawing coordinates; sets the selection.
    void selectOutlineAt(platform::Point point);
    void clearSelection();
    void eraseSelected();

    // Stroke input and erasing.
    double m_brushSize { 10 };
    std::weak_ptr<SelectionFrameView> m_dottedLineRectContext;
    std::shared_ptr<StrokeOutline> m_strokeOutline;
    platform::Point m_lastOutlinePoint;
    ElementOutlines m_outlines;
    std::shared_ptr<platform::TrackingArea> m_trackingArea;
    bool m_eraseStatus { false };
    std::shared_ptr<StrokeOutline> m_selectedOutline;
    std::int64_t m_selectedIndex { -1 };
    bool m_cursorStatus { false };
    BezierGenerator m_bezierGenerator;
    std::optional<Pan> m_lastRenderedPan;

    // Brushes, textures and data.
    std::shared_ptr<Brush> m_defaultBrush;
    std::shared_ptr<Printer> m_printer;
    std::shared_ptr<Brush> m_currentBrush;
    std::vector<std::shared_ptr<Brush>> m_registeredBrushes;
    std::vector<std::shared_ptr<KPTexture>> m_textures;
    std::shared_ptr<CanvasData> m_data;
    std::shared_ptr<ActionObserverPool> m_actionObservers { std::make_shared<ActionObserverPool>() };
    std::weak_ptr<RenderingDelegate> m_renderingDelegate;
    bool m_forceEnabled { true };
    std::shared_ptr<platform::Cursor> m_laserPenCursor;
};
