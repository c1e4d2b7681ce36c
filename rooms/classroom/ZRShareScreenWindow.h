#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/Window.h"

#include <cstdint>
#include <memory>

namespace platform {
class Cursor;
}

// The see-through window over the shared part of the first screen while the
// local user shares: a 2-point green frame shows what the others receive,
// the whiteboard canvas draws inside it, and the pointer takes the shape of
// the whiteboard tool in use. It also works out the shared rectangle: the
// first screen less the control strip at the bottom, the participant column
// at the right and the menu bar at the top.
class ZRShareScreenWindow : public platform::Window {
public:
    static constexpr unsigned kSetUpStyleMask = platform::WindowStyle::Titled | platform::WindowStyle::Closable
        | platform::WindowStyle::NonactivatingPanel | platform::WindowStyle::FullSizeContentView;
    static constexpr unsigned kStyleMask = platform::WindowStyle::FullSizeContentView;
    static constexpr int kLevel = 1000;
    static constexpr unsigned kCollectionBehavior
        = platform::CollectionBehavior::MoveToActiveSpace | platform::CollectionBehavior::FullScreenNone;
    static constexpr unsigned kTrackingOptions = platform::TrackingOptions::MouseEnteredAndExited
        | platform::TrackingOptions::MouseMoved | platform::TrackingOptions::ActiveAlways
        | platform::TrackingOptions::InVisibleRect;
    static constexpr double kFrameWidth = 2;
    // What the shared rectangle leaves out of the first screen.
    static constexpr double kControlStripHeight = 56;
    static constexpr double kColumnWidth = 210;
    static constexpr double kMenuBarHeight = 22;

    // The cursor modes of the whiteboard tools.
    enum CursorType : std::int64_t { CursorNone = 0, CursorArrow = 1, CursorPencil = 2, CursorEraser = 3, CursorLaser = 4 };

    static std::shared_ptr<ZRShareScreenWindow> initShareScreenTransparentWindow();

    ZRShareScreenWindow();
    void initialize() override;

    // The rectangle to share, in screen coordinates: x of the first screen,
    // y 56 whatever the screen's own y, its width less 210 and its height
    // less 78. Without a screen (0, 56, -210, -78).
    platform::Rect resetShareScreenArea() const;

    std::int64_t cursorType() const { return m_cursorType; }
    // Takes effect at the next updateMouseCursorType().
    void setCursorType(std::int64_t type) { m_cursorType = type; }
    // Shows the cursor of cursorType(); any value but 1 to 4 leaves the cursor alone.
    void updateMouseCursorType();
    void updateArrowCursor();
    void updatePencilCursor();
    void updateEraserCursor();
    void updateLaserCursor();

    // Each made from its image on first use and kept.
    const std::shared_ptr<platform::Cursor>& pencilCursor() const { return m_pencilCursor; }
    void setPencilCursor(std::shared_ptr<platform::Cursor> cursor) { m_pencilCursor = std::move(cursor); }
    const std::shared_ptr<platform::Cursor>& laserCursor() const { return m_laserCursor; }
    void setLaserCursor(std::shared_ptr<platform::Cursor> cursor) { m_laserCursor = std::move(cursor); }
    const std::shared_ptr<platform::Cursor>& eraserCursor() const { return m_eraserCursor; }
    void setEraserCursor(std::shared_ptr<platform::Cursor> cursor) { m_eraserCursor = std::move(cursor); }

    void mouseEntered(const platform::Event& event) override;
    void mouseExited(const platform::Event& event) override;
    void mouseDown(const platform::Event& event) override;

private:
    // Takes this window's cursor off the stack and shows `cursor` over the
    // whole content.
    void switchTo(const std::shared_ptr<platform::Cursor>& cursor);

    std::int64_t m_cursorType { CursorNone };
    std::shared_ptr<platform::Cursor> m_pencilCursor;
    std::shared_ptr<platform::Cursor> m_laserCursor;
    std::shared_ptr<platform::Cursor> m_eraserCursor;
    // Whether the cursor on top of the stack is the one this window pushed.
    bool m_pushedCursor { false };
};
