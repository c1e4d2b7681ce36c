// The whiteboard over the local share: the canvas in the share overlay, the
// tool bar and its pop-ups, and the overlay's cursor for each tool.
#include "rooms/classroom/CRViewController.h"

#include "platform/ui/Window.h"
#include "rooms/classroom/CRView.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/classroom/ZRShareScreenWindow.h"
#include "shell/widgets/ZRBaseButton.h"
#include "whiteboard/Brush/Canvas.h"

using namespace platform;
using Tool = WhiteboardSession::Tool;

void CRViewController::setOverlayCursor(std::int64_t cursor, bool apply)
{
    // Without an overlay the choice is dropped; apply false only records the type, and true also
    // updates the shown cursor.
    if (!m_shareScreenWindow)
        return;
    m_shareScreenWindow->setCursorType(cursor);
    if (apply)
        m_shareScreenWindow->updateMouseCursorType();
}

void CRViewController::baiBanEvent(ZRBaseButton& button)
{
    closePopView();
    // The status flips first, and the bar's whiteboard image follows it in both directions.
    button.setCustomStatus(!button.customStatus());
    if (auto shown = bar())
        shown->updateBaibanStatus(button.customStatus());
    // Closing gives the arrow cursor, clears the canvas, closes the session, and lets clicks
    // through to the shared screen again.
    if (m_whiteboard.isOpen()) {
        setOverlayCursor(ZRShareScreenWindow::CursorArrow, true);
        if (auto canvas = m_whiteboard.canvas())
            canvas->cleanObjCanvas();
        cleanWhiteBoard();
        if (m_shareScreenWindow)
            m_shareScreenWindow->setIgnoresMouseEvents(true);
        return;
    }
    // The delegates are set before every open, as weak references to this controller.
    m_whiteboard.setDelegates(weakAs<WhiteBoardWindowDelegate>(), weakAs<WindowDelegate>());
    // Opens with the pencil in the last chosen colour and size, the overlay
    // taking the pointer.
    m_whiteboard.open(window(), shareScreenWindow());
    setOverlayCursor(ZRShareScreenWindow::CursorPencil, true);
}

void CRViewController::cleanWhiteBoard()
{
    if (auto shown = bar()) {
        shown->baibanBtn()->setCustomStatus(false);
        shown->updateBaibanStatus(false);
    }
    // Also reached from endShareScreen, so a share never ends with the whiteboard open.
    m_whiteboard.close();
}

void CRViewController::cleanWhiteBoardSubView() { m_whiteboard.closePopUps(); }

void CRViewController::startBrush(const Notification&)
{
    // A new stroke closes any open pop-up and shows the cursor type recorded last.
    cleanWhiteBoardSubView();
    if (m_shareScreenWindow)
        m_shareScreenWindow->updateMouseCursorType();
}

void CRViewController::chooseTool(Tool tool, std::int64_t cursor)
{
    // Shown by the overlay at its next pointer event or stroke.
    setOverlayCursor(cursor, false);
    // Choosing the brush turns the canvas's through status off, when a canvas exists.
    if (tool == Tool::Brush)
        if (auto canvas = m_whiteboard.canvas())
            canvas->updateThroughStatus(false);
    m_whiteboard.selectTool(tool);
}

// Each tool button pairs a tool with the cursor recorded for the overlay; colour keeps the pencil.
void CRViewController::mouseClick(ZRBaseButton&) { chooseTool(Tool::Arrow, ZRShareScreenWindow::CursorArrow); }
void CRViewController::brushClick(ZRBaseButton&) { chooseTool(Tool::Brush, ZRShareScreenWindow::CursorPencil); }
void CRViewController::formatClick(ZRBaseButton&) { chooseTool(Tool::Colour, ZRShareScreenWindow::CursorPencil); }
void CRViewController::laserPenClick(ZRBaseButton&) { chooseTool(Tool::LaserPen, ZRShareScreenWindow::CursorLaser); }
void CRViewController::eraseClick(ZRBaseButton&) { chooseTool(Tool::Eraser, ZRShareScreenWindow::CursorEraser); }

// The size is forwarded unchanged to the whiteboard session.
void CRViewController::updateBrushSize(double size) { changeSizeBrush(size); }
void CRViewController::changeSizeBrush(double size) { m_whiteboard.changeSizeBrush(size); }

void CRViewController::updateBrushColor(std::int64_t index)
{
    // A colour choice records the pencil cursor without applying it.
    setOverlayCursor(ZRShareScreenWindow::CursorPencil, false);
    m_whiteboard.changeColourIndex(index);
}
