/*
 * Builds the see-through overlay over the shared screen area and shapes its pointer after the
 * current whiteboard tool. initialize() creates the window with a titled mask, strips the titlebar
 * container, then switches to a content-only mask. A tracking area sends pointer entry and clicks
 * to the cursor of m_cursorType, and exit to the arrow. switchTo keeps at most one cursor pushed
 * by this window on the platform stack.
 */
#include "rooms/classroom/ZRShareScreenWindow.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/View.h"
#include "platform/ui/WindowFrameView.h"
#include "services/util/ZRTools.h"

using namespace platform;

namespace {

std::shared_ptr<Cursor> cursorFromImage(const char* name)
{
    // The hot spot is at (0, 0) of the image.
    return std::make_shared<Cursor>(Image::named(name), Point { 0, 0 }, name);
}

} // namespace

std::shared_ptr<ZRShareScreenWindow> ZRShareScreenWindow::initShareScreenTransparentWindow()
{
    return create<ZRShareScreenWindow>();
}

ZRShareScreenWindow::ZRShareScreenWindow()
    : Window({}, kSetUpStyleMask, BackingStore::Buffered, false)
{
}

void ZRShareScreenWindow::initialize()
{
    Window::initialize();
    // Non-opaque with a clear background, so only the border and what the canvas draws inside
    // cover the screen.
    setOpaque(false);
    setBackgroundColor(Color::clear());
    setAlphaValue(1.0);
    setMovableByWindowBackground(false);
    setLevel(kLevel);
    setAnimationBehavior(AnimationBehavior::None);
    setCollectionBehavior(kCollectionBehavior);
    setTitleVisibility(TitleVisibility::Hidden);
    setTitlebarAppearsTransparent(true);

    auto content = contentView();
    content->layer().setBackgroundColor(Color::clear());
    content->layer().setBorderWidth(kFrameWidth);
    content->layer().setBorderColor(Color::rgb(0, 1, 0));
    // Takes the titlebar container out of the frame view; the loop runs over a copy of the
    // subviews because removal changes the live list.
    if (auto frame = content->superview()) {
        auto siblings = frame->subviews();
        for (const auto& view : siblings) {
            if (view->className() == TitlebarContainerView::ClassName)
                view->removeFromSuperview();
        }
    }
    // The tracking area holds this window weakly as its owner, so pointer events over the content
    // reach the overrides below.
    content->addTrackingArea(create<TrackingArea>(content->bounds(), kTrackingOptions, weakAs<Responder>()));
    setStyleMask(kStyleMask);
}

Rect ZRShareScreenWindow::resetShareScreenArea() const
{
    auto screen = ZRTools::getFirstScreen();
    // For example, a 1440 by 900 screen at x 0 gives (0, 56, 1230, 822).
    auto frame = screen ? screen->frame() : Rect {};
    // y is the strip's height itself, not measured from the screen's own y.
    return { frame.x(), kControlStripHeight, frame.width() - kColumnWidth,
        frame.height() - kControlStripHeight - kMenuBarHeight };
}

void ZRShareScreenWindow::updateMouseCursorType()
{
    switch (m_cursorType) {
    case CursorArrow:
        updateArrowCursor();
        break;
    case CursorPencil:
        updatePencilCursor();
        break;
    case CursorEraser:
        updateEraserCursor();
        break;
    case CursorLaser:
        updateLaserCursor();
        break;
    default:
        break;
    }
}

void ZRShareScreenWindow::updateArrowCursor() { switchTo(Cursor::arrow()); }

void ZRShareScreenWindow::updatePencilCursor()
{
    if (!m_pencilCursor)
        m_pencilCursor = cursorFromImage("pencil_cursor");
    switchTo(m_pencilCursor);
}

void ZRShareScreenWindow::updateEraserCursor()
{
    if (!m_eraserCursor)
        m_eraserCursor = cursorFromImage("earser_cursor");
    switchTo(m_eraserCursor);
}

void ZRShareScreenWindow::updateLaserCursor()
{
    if (!m_laserCursor)
        m_laserCursor = cursorFromImage("wb_laserpen_sursor");
    switchTo(m_laserCursor);
}

void ZRShareScreenWindow::switchTo(const std::shared_ptr<Cursor>& cursor)
{
    // Only the cursor this window pushed comes off the stack: popping once
    // per tool that might be there would take other windows' cursors with
    // it, and pushing without popping would grow the stack at every entry.
    if (m_pushedCursor)
        Cursor::popStack();
    auto content = contentView();
    // Dropping the old cursor rects first stops the previous tool's rect from outliving the
    // switch.
    content->discardCursorRects();
    content->addCursorRect(content->bounds(), cursor);
    cursor->push();
    m_pushedCursor = true;
}

void ZRShareScreenWindow::mouseEntered(const Event&)
{
    Log::write("share overlay: pointer entered");
    updateMouseCursorType();
}

void ZRShareScreenWindow::mouseExited(const Event&)
{
    Log::write("share overlay: pointer left");
    // Exit shows the arrow whatever tool is set; switchTo pops the tool cursor first.
    updateArrowCursor();
}

void ZRShareScreenWindow::mouseDown(const Event&)
{
    Log::write("share overlay: mouse down");
    // A click re-applies the tool, picking up a setCursorType made while the pointer was already
    // inside.
    updateMouseCursorType();
}
