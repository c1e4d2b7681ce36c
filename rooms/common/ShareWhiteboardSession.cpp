/*
 * Runs the sharer's whiteboard as one canvas plus a set of windows. open puts the canvas in the
 * overlay and attaches a lazily created tool window to the room window. The tool methods switch
 * the overlay's mouse handling and the canvas modes, and the pen and colour tools toggle one of
 * two pop-ups placed above the tool window. The canvas acts as the open flag: while it is null,
 * tool and pick calls leave the canvas alone. close tears everything down and resets each window
 * pointer, so the next open builds new windows with the delegates stored by setDelegates.
 */
#include "rooms/common/ShareWhiteboardSession.h"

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

// Half the width of a pop-up and the gap above the tool window.
constexpr double kPopUpHalfWidth = 70;
constexpr double kPopUpGap = 10;

} // namespace

void ShareWhiteboardSession::setDelegates(
    std::weak_ptr<WhiteBoardWindowDelegate> tools, std::weak_ptr<WindowDelegate> popUps)
{
    // Delegates are handed out only when a tool window or pop-up is created, so a change here
    // reaches only windows created afterwards.
    m_tools = std::move(tools);
    m_popUps = std::move(popUps);
}

const std::shared_ptr<WhiteBoardWindow>& ShareWhiteboardSession::ensureToolWindow()
{
    // Created on first use, by open or by positioning a pop-up, and kept until close resets it.
    if (!m_toolWindow) {
        m_toolWindow = create<WhiteBoardWindow>(Rect {}, WhiteBoardWindow::kStyleMask, BackingStore::Buffered, false);
        m_toolWindow->setWdelegate(m_tools);
    }
    return m_toolWindow;
}

void ShareWhiteboardSession::takeMouse(Window& overlay, bool take) { overlay.setIgnoresMouseEvents(!take); }

void ShareWhiteboardSession::open(Window& roomWindow, Window& overlay)
{
    // A second open while the canvas exists does nothing.
    if (m_canvas)
        return;
    roomWindow.addChildWindow(ensureToolWindow(), WindowOrdering::Above);
    const auto& area = overlay.frame();
    m_canvas = create<Canvas>(Rect { 0, 0, area.width(), area.height() });
    overlay.contentView()->addSubview(m_canvas);
    auto manager = WhiteBoardManager::wbManager();
    // Colour and size come from the manager's stored indexes, so a reopened canvas keeps the last
    // picks; changeColour also recolours the tool bar.
    changeColour(manager->brushColorIndex());
    changeSizeBrush(manager->getBrushSize(manager->brushSizeIndex()));
    takeMouse(overlay, true);
}

void ShareWhiteboardSession::close(Window& roomWindow, Window* overlay)
{
    if (m_canvas) {
        m_canvas->cleanObjCanvas();
        m_canvas->removeFromSuperview();
        m_canvas.reset();
    }
    // The pop-ups are closed while the room window still holds them as children; the tool window
    // pointer is then reset even when it was null.
    if (m_toolWindow) {
        roomWindow.removeChildWindow(m_toolWindow);
        m_toolWindow->orderOut();
    }
    closePopUps(roomWindow);
    m_toolWindow.reset();
    // A null overlay is allowed; its mouse handling is then left as it is.
    if (overlay)
        takeMouse(*overlay, false);
}

template<typename PopUp>
void ShareWhiteboardSession::dropPopUp(std::shared_ptr<PopUp>& popUp, Window& roomWindow)
{
    // Nothing happens when the pop-up was never made or was already dropped.
    if (!popUp)
        return;
    roomWindow.removeChildWindow(popUp);
    popUp->orderOut();
    // Resetting the pointer makes the next toggle create a new pop-up with the current pop-up
    // delegate.
    popUp.reset();
}

void ShareWhiteboardSession::closePopUps(Window& roomWindow)
{
    dropPopUp(m_sizeWindow, roomWindow);
    dropPopUp(m_colourWindow, roomWindow);
}

template<typename PopUp>
void ShareWhiteboardSession::togglePopUp(std::shared_ptr<PopUp>& popUp, double buttonCentre, Window& roomWindow)
{
    // A second press on the button of a visible pop-up closes it; otherwise the pop-up is created
    // if needed, placed and attached.
    if (popUp && popUp->isVisible()) {
        dropPopUp(popUp, roomWindow);
        return;
    }
    if (!popUp) {
        popUp = create<PopUp>(Rect {}, PopUp::kStyleMask, BackingStore::Buffered, false);
        popUp->setDelegate(m_popUps);
    }
    const auto& tools = ensureToolWindow()->frame();
    // The point is the tool window's x plus the button centre minus 70, and its y plus height plus
    // 10. For a tool window at (300,50), 40 high, the pen pop-up goes to (322,100).
    popUp->resetShareScreenArea({ tools.x() + buttonCentre - kPopUpHalfWidth, tools.y() + tools.height() + kPopUpGap });
    roomWindow.addChildWindow(popUp, WindowOrdering::Above);
}

void ShareWhiteboardSession::setCanvasModes(bool erase, bool laser)
{
    // Without a canvas, the modes are dropped rather than kept for a later open.
    if (!m_canvas)
        return;
    m_canvas->eraserBrush(erase);
    // Across the five tools, erase and laser are never both true.
    m_canvas->updateCursorStatus(laser);
}

void ShareWhiteboardSession::arrowTool(Window& overlay)
{
    takeMouse(overlay, false);
    setCanvasModes(false, false);
}

void ShareWhiteboardSession::penTool(Window& roomWindow, Window& overlay)
{
    takeMouse(overlay, true);
    setCanvasModes(false, false);
    // Only the pen sets the canvas's through status, always to false.
    if (m_canvas)
        m_canvas->updateThroughStatus(false);
    // Only one pop-up shows at a time: the other is dropped before this one toggles.
    dropPopUp(m_colourWindow, roomWindow);
    togglePopUp(m_sizeWindow, kPenButtonCentre, roomWindow);
    // A toggle that closed the pop-up leaves this pointer null, so this runs only when the size
    // pop-up is being shown.
    if (m_sizeWindow)
        m_sizeWindow->setBrusSizeColor();
}

void ShareWhiteboardSession::colourTool(Window& roomWindow, Window& overlay)
{
    takeMouse(overlay, true);
    setCanvasModes(false, false);
    dropPopUp(m_sizeWindow, roomWindow);
    togglePopUp(m_colourWindow, kColourButtonCentre, roomWindow);
}

void ShareWhiteboardSession::laserPenTool(Window& overlay)
{
    takeMouse(overlay, true);
    setCanvasModes(false, true);
}

void ShareWhiteboardSession::eraserTool(Window& overlay)
{
    takeMouse(overlay, true);
    setCanvasModes(true, false);
}

void ShareWhiteboardSession::changeSizeBrush(double size)
{
    if (m_canvas)
        m_canvas->changeSizeAction(size);
}

void ShareWhiteboardSession::changeColour(std::int64_t index)
{
    // The tool bar is recoloured only when the tool window exists, but the colour is looked up and
    // applied to any open canvas regardless.
    if (m_toolWindow)
        m_toolWindow->wbBar()->updateWBBarFormatColor(index);
    auto colour = WhiteBoardManager::wbManager()->getBrushColor(index);
    if (m_canvas)
        m_canvas->changeColorBrush(colour);
}
