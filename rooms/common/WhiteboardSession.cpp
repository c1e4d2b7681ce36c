/*
 * Holds the whiteboard's canvas, bar and pop-up windows through shared pointers and the room
 * window and overlay only weakly, so detaching and closing still work after the room has dropped
 * them. open builds the canvas and bar. selectTool turns one chosen tool into the overlay's
 * pointer setting, the canvas's modes, the bar's look and the pop-ups. Each pop-up window is made
 * on showing and dropped on hiding, never reused.
 */
#include "rooms/common/WhiteboardSession.h"

#include "platform/foundation/Log.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "whiteboard/Brush/Canvas.h"
#include "whiteboard/tools/BrushColorWindow.h"
#include "whiteboard/tools/BrushSizeWindow.h"
#include "whiteboard/tools/WhiteBoardBar.h"
#include "whiteboard/tools/WhiteBoardManager.h"
#include "whiteboard/tools/WhiteBoardWindow.h"

using namespace platform;

namespace {
// A pop-up's origin is the bar's left edge plus the pop-up's centre less this half width,
// kPopUpGap past the bar's top: with the bar at x 300, the size pop-up starts at 300 + 92 - 70 =
// 322 and the colour pop-up at 368.
constexpr double kPopUpHalfWidth = 70;
constexpr double kPopUpGap = 10;
}

void WhiteboardSession::setDelegates(std::weak_ptr<WhiteBoardBarDelegate> tools, std::weak_ptr<WindowDelegate> popUps)
{
    m_tools = std::move(tools);
    m_popUps = std::move(popUps);
}

const std::shared_ptr<WhiteBoardWindow>& WhiteboardSession::wbWindow()
{
    // Made once and kept until close. The delegate is read from m_tools at this moment, so
    // setDelegates must run before the bar is first made, or the bar keeps whatever m_tools held
    // then.
    if (!m_wbWindow) {
        m_wbWindow = create<WhiteBoardWindow>(Rect {}, WhiteBoardWindow::kStyleMask, BackingStore::Buffered, false);
        m_wbWindow->setWdelegate(m_tools);
    }
    return m_wbWindow;
}

void WhiteboardSession::open(const std::shared_ptr<Window>& roomWindow, const std::shared_ptr<Window>& overlay)
{
    // A second open while the canvas exists, or a null window, leaves everything as it was.
    if (isOpen() || !roomWindow || !overlay)
        return;
    m_roomWindow = roomWindow;
    m_overlay = overlay;
    roomWindow->addChildWindow(wbWindow(), WindowOrdering::Above);
    auto area = overlay->frame();
    // Origin 0,0 with the overlay frame's size, so the canvas covers the overlay's whole content.
    m_canvas = create<Canvas>(Rect { 0, 0, area.width(), area.height() });
    overlay->contentView()->addSubview(m_canvas);
    auto palette = WhiteBoardManager::wbManager();
    // Comes after the canvas and the bar exist, because changeColourIndex and changeSizeBrush
    // silently skip whichever of them is still null.
    changeColourIndex(palette->brushColorIndex());
    changeSizeBrush(palette->getBrushSize(palette->brushSizeIndex()));
    setOverlayTakesPointer(true);
    // The pencil again, whatever tool the last session ended with; showTool then lights it on the
    // bar.
    m_tool = Tool::Brush;
    showTool();
}

void WhiteboardSession::close()
{
    // Each part is checked on its own, so closing twice, or before opening, does nothing more;
    // isOpen turns false once the canvas is gone.
    if (m_canvas) {
        m_canvas->removeFromSuperview();
        m_canvas.reset();
    }
    if (m_wbWindow) {
        detach(m_wbWindow);
        m_wbWindow.reset();
    }
    closePopUps();
}

void WhiteboardSession::closePopUps()
{
    if (m_brushSizeWindow) {
        detach(m_brushSizeWindow);
        m_brushSizeWindow.reset();
    }
    if (m_brushColorWindow) {
        detach(m_brushColorWindow);
        m_brushColorWindow.reset();
    }
}

void WhiteboardSession::detach(const std::shared_ptr<Window>& window)
{
    // With the room window already gone, the window is only ordered out.
    if (auto room = m_roomWindow.lock())
        room->removeChildWindow(window);
    window->orderOut();
}

void WhiteboardSession::setOverlayTakesPointer(bool takes)
{
    if (auto overlay = m_overlay.lock())
        overlay->setIgnoresMouseEvents(!takes);
}

void WhiteboardSession::showTool()
{
    // Before the bar is made there is nothing to update; open calls this again once it exists.
    if (!m_wbWindow)
        return;
    const auto& bar = m_wbWindow->wbBar();
    bar->updateMouseStatus(m_tool == Tool::Arrow);
    bar->updateBrushStatus(m_tool == Tool::Brush);
    bar->updateLaserPenStatus(m_tool == Tool::LaserPen);
    bar->updateEraseStatus(m_tool == Tool::Eraser);
}

void WhiteboardSession::selectTool(Tool tool)
{
    m_tool = tool;
    showTool();
    // The arrow lets clicks through to the screen below; every other tool draws.
    setOverlayTakesPointer(tool != Tool::Arrow);
    if (m_canvas) {
        m_canvas->eraserBrush(tool == Tool::Eraser);
        m_canvas->updateCursorStatus(tool == Tool::LaserPen);
    }
    // Choosing the pencil while its pop-up is up closes it, and choosing it again opens a fresh
    // one. Colour also becomes the tool in use, so the bar then shows all four tool buttons off
    // and the canvas leaves erase and laser-pen mode.
    if (tool == Tool::Brush) {
        if (m_brushColorWindow) {
            detach(m_brushColorWindow);
            m_brushColorWindow.reset();
        }
        toggleSizePopUp();
    } else if (tool == Tool::Colour) {
        Log::write("whiteboard: size pop-up shown " + std::to_string(sizePopUpShown()));
        if (m_brushSizeWindow) {
            detach(m_brushSizeWindow);
            m_brushSizeWindow.reset();
        }
        Log::write("whiteboard: size pop-up shown " + std::to_string(sizePopUpShown()));
        toggleColourPopUp();
    } else {
        // The arrow, the laser pen and the eraser have no pop-up of their own.
        closePopUps();
    }
}

// A window that exists but is hidden counts as not shown, so the next toggle makes a new one.
bool WhiteboardSession::sizePopUpShown() const { return m_brushSizeWindow && m_brushSizeWindow->isVisible(); }
bool WhiteboardSession::colourPopUpShown() const { return m_brushColorWindow && m_brushColorWindow->isVisible(); }

Point WhiteboardSession::popUpOrigin(double centre)
{
    auto bar = wbWindow()->frame();
    return { bar.x() + centre - kPopUpHalfWidth, bar.y() + bar.height() + kPopUpGap };
}

void WhiteboardSession::toggleSizePopUp()
{
    if (sizePopUpShown()) {
        detach(m_brushSizeWindow);
        m_brushSizeWindow.reset();
        return;
    }
    // The pop-up hangs on the room window, so without it nothing is made; the origin comes from
    // the bar's frame at this moment.
    auto room = m_roomWindow.lock();
    if (!room)
        return;
    m_brushSizeWindow = create<BrushSizeWindow>(Rect {}, BrushSizeWindow::kStyleMask, BackingStore::Buffered, false);
    m_brushSizeWindow->setDelegate(m_popUps);
    m_brushSizeWindow->resetShareScreenArea(popUpOrigin(kSizePopUpCentre));
    room->addChildWindow(m_brushSizeWindow, WindowOrdering::Above);
    m_brushSizeWindow->setBrusSizeColor();
}

void WhiteboardSession::toggleColourPopUp()
{
    if (colourPopUpShown()) {
        detach(m_brushColorWindow);
        m_brushColorWindow.reset();
        return;
    }
    auto room = m_roomWindow.lock();
    if (!room)
        return;
    m_brushColorWindow = create<BrushColorWindow>(Rect {}, BrushColorWindow::kStyleMask, BackingStore::Buffered, false);
    m_brushColorWindow->setDelegate(m_popUps);
    m_brushColorWindow->resetShareScreenArea(popUpOrigin(kColourPopUpCentre));
    room->addChildWindow(m_brushColorWindow, WindowOrdering::Above);
}

void WhiteboardSession::changeSizeBrush(double size)
{
    if (m_canvas)
        m_canvas->changeSizeAction(size);
}

void WhiteboardSession::changeColourIndex(std::int64_t index)
{
    if (m_wbWindow)
        m_wbWindow->wbBar()->updateWBBarFormatColor(index);
    // The colour is looked up even while no canvas exists; only the canvas keeps it.
    auto colour = WhiteBoardManager::wbManager()->getBrushColor(index);
    if (m_canvas)
        m_canvas->changeColorBrush(colour);
}
