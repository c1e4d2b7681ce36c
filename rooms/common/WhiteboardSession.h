#pragma once

#include "platform/foundation/Color.h"
#include "platform/foundation/Geometry.h"

#include <cstdint>
#include <memory>

namespace platform {
class Window;
class WindowDelegate;
}
class BrushColorWindow;
class BrushSizeWindow;
class Canvas;
class WhiteBoardBarDelegate;
class WhiteBoardWindow;

// The whiteboard a sharer draws on over the shared screen: a canvas over the
// whole share overlay, the tool bar window and its size and colour pop-ups,
// all attached to the room window so they stay above it. The drawing reaches
// the others only through the captured screen. The canvas and the tool bar
// are made anew at each opening; a pop-up exists only while it is shown.
class WhiteboardSession {
public:
    enum class Tool { Arrow, Brush, Colour, LaserPen, Eraser };

    // The room hears the tool bar's presses (`tools`) and the pop-ups' picks
    // (`popUps`, which takes BrushSizeWindowDelegate and
    // BrushColorWindowDelegate calls).
    void setDelegates(std::weak_ptr<WhiteBoardBarDelegate> tools, std::weak_ptr<platform::WindowDelegate> popUps);

    bool isOpen() const { return m_canvas != nullptr; }
    // Attaches the tool bar to `roomWindow`, lays a new canvas over the whole
    // of `overlay` and lets the overlay take the pointer. The canvas starts
    // with the pencil in the last chosen colour and size, and the bar shows it.
    void open(const std::shared_ptr<platform::Window>& roomWindow, const std::shared_ptr<platform::Window>& overlay);
    // Canvas, tool bar and pop-ups away.
    void close();
    // Both pop-ups closed (a stroke started, or the whiteboard closes).
    void closePopUps();

    // A tool was chosen: whether the overlay takes the pointer, erase and
    // laser-pen mode, which pop-up opens or closes, and which tool the bar
    // shows on all follow from it.
    void selectTool(Tool tool);
    // The tool in use: the one state the canvas's mode and the bar's look
    // are set from. The pencil at each opening.
    Tool tool() const { return m_tool; }
    bool sizePopUpShown() const;
    bool colourPopUpShown() const;

    // The canvas draws with `size` points (the size pop-up's value).
    void changeSizeBrush(double size);
    // The tool bar shows palette entry `index`; the canvas draws with it.
    void changeColourIndex(std::int64_t index);

    const std::shared_ptr<Canvas>& canvas() const { return m_canvas; }
    // The tool bar, made on first use with the room as its delegate.
    const std::shared_ptr<WhiteBoardWindow>& wbWindow();
    const std::shared_ptr<WhiteBoardWindow>& existingWbWindow() const { return m_wbWindow; }
    const std::shared_ptr<BrushSizeWindow>& brushSizeWindow() const { return m_brushSizeWindow; }
    const std::shared_ptr<BrushColorWindow>& brushColorWindow() const { return m_brushColorWindow; }

    // Where a pop-up centred `centre` points right of the tool bar's left
    // edge sits: 10 points above the tool bar.
    static constexpr double kSizePopUpCentre = 92;
    static constexpr double kColourPopUpCentre = 138;

private:
    void toggleSizePopUp();
    void toggleColourPopUp();
    void detach(const std::shared_ptr<platform::Window>& window);
    platform::Point popUpOrigin(double centre);
    void setOverlayTakesPointer(bool takes);
    // The bar shows the tool in use on, every other off.
    void showTool();

    Tool m_tool { Tool::Brush };
    std::weak_ptr<WhiteBoardBarDelegate> m_tools;
    std::weak_ptr<platform::WindowDelegate> m_popUps;
    std::weak_ptr<platform::Window> m_roomWindow;
    std::weak_ptr<platform::Window> m_overlay;
    std::shared_ptr<Canvas> m_canvas;
    std::shared_ptr<WhiteBoardWindow> m_wbWindow;
    std::shared_ptr<BrushSizeWindow> m_brushSizeWindow;
    std::shared_ptr<BrushColorWindow> m_brushColorWindow;
};
