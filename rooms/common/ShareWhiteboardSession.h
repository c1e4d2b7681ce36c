#pragma once

#include <cstdint>
#include <memory>

namespace platform {
class Window;
class WindowDelegate;
}
class BrushColorWindow;
class BrushSizeWindow;
class Canvas;
class WhiteBoardManager;
class WhiteBoardWindow;
class WhiteBoardBarDelegate;
using WhiteBoardWindowDelegate = WhiteBoardBarDelegate;

// The whiteboard a sharer draws on over the shared screen: a canvas in the
// share overlay, the tool window attached to the room window, and the size
// and colour pop-ups above the tool window. While the canvas is open the
// overlay takes the mouse; the arrow tool lets clicks through to the shared
// screen again. The drawing reaches the others only through the captured
// picture. The room hands in its windows and hears the tool presses and
// pop-up picks itself (as the delegate of the tool window and pop-ups), then
// passes them on here.
class ShareWhiteboardSession {
public:
    // `tools` hears the tool window's presses; `popUps` becomes the pop-ups'
    // delegate (size and colour picks).
    void setDelegates(std::weak_ptr<WhiteBoardWindowDelegate> tools, std::weak_ptr<platform::WindowDelegate> popUps);

    bool isOpen() const { return m_canvas != nullptr; }
    // Opens the canvas over the whole overlay with the last chosen colour and
    // size, and attaches the tool window to `roomWindow`.
    void open(platform::Window& roomWindow, platform::Window& overlay);
    // Takes the canvas away, detaches and drops the tool window and pop-ups,
    // and lets clicks through the overlay again.
    void close(platform::Window& roomWindow, platform::Window* overlay);
    // Closes the pop-ups that are open (also when a stroke starts).
    void closePopUps(platform::Window& roomWindow);

    // === Tools
    void arrowTool(platform::Window& overlay);
    void penTool(platform::Window& roomWindow, platform::Window& overlay);
    void colourTool(platform::Window& roomWindow, platform::Window& overlay);
    void laserPenTool(platform::Window& overlay);
    void eraserTool(platform::Window& overlay);
    // A pick in the pop-ups: size in points, palette index.
    void changeSizeBrush(double size);
    void changeColour(std::int64_t index);

    const std::shared_ptr<Canvas>& canvas() const { return m_canvas; }
    const std::shared_ptr<WhiteBoardWindow>& toolWindow() const { return m_toolWindow; }
    const std::shared_ptr<BrushSizeWindow>& sizeWindow() const { return m_sizeWindow; }
    const std::shared_ptr<BrushColorWindow>& colourWindow() const { return m_colourWindow; }

    // Where a pop-up opens above the tool window for a tool button whose
    // centre lies `buttonCentre` points from the tool window's left edge.
    static constexpr double kPenButtonCentre = 92;
    static constexpr double kColourButtonCentre = 138;

private:
    const std::shared_ptr<WhiteBoardWindow>& ensureToolWindow();
    // The overlay takes the mouse (drawing) or lets it through (arrow).
    static void takeMouse(platform::Window& overlay, bool take);
    void setCanvasModes(bool erase, bool laser);
    template<typename PopUp>
    void togglePopUp(std::shared_ptr<PopUp>& popUp, double buttonCentre, platform::Window& roomWindow);
    template<typename PopUp>
    static void dropPopUp(std::shared_ptr<PopUp>& popUp, platform::Window& roomWindow);

    std::weak_ptr<WhiteBoardWindowDelegate> m_tools;
    std::weak_ptr<platform::WindowDelegate> m_popUps;
    std::shared_ptr<Canvas> m_canvas;
    std::shared_ptr<WhiteBoardWindow> m_toolWindow;
    std::shared_ptr<BrushSizeWindow> m_sizeWindow;
    std::shared_ptr<BrushColorWindow> m_colourWindow;
};
