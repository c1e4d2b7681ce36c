#pragma once

#include "platform/ui/Window.h"
#include "platform/ui/x11/ScreenLayout.h"
#include "platform/ui/x11/X11WindowSurface.h"

#include "platform/ui/x11/X11Connection.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::x11 {

// The X side of one window of the layer: a top-level X window with the
// layer's title, place, states and back buffer. It only carries out what it
// is told and remembers what it asked for, so that the window system can
// tell its own requests from the window manager's decisions.
class X11Window {
public:
    // The states that the window manager keeps (_NET_WM_STATE).
    struct States {
        bool above { false };
        bool fullScreen { false };
        bool operator==(const States&) const = default;
    };

    // What the window manager draws around the window: a title bar with the
    // buttons of the window's style, or nothing (the layer draws its own).
    struct Decorations {
        bool titled { false };
        bool closable { false };
        bool miniaturizable { false };
        bool resizable { false };
        bool operator==(const Decorations&) const = default;
    };

    X11Window(X11Connection& connection, const std::shared_ptr<Window>& window, bool withAlpha);
    ~X11Window();
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    ::Window id() const { return m_id; }
    std::shared_ptr<Window> window() const { return m_window.lock(); }
    const Window* layerWindow() const { return m_layerWindow; }
    bool hasAlpha() const { return m_withAlpha; }

    // The root's child holding this window: the manager's frame, or itself.
    ::Window topLevel() const { return m_topLevel ? m_topLevel : m_id; }
    void setTopLevel(::Window topLevel) { m_topLevel = topLevel; }
    void addEventMask(long mask);

    // --- properties
    void setTitle(const std::string& title);
    void setTransientFor(::Window parent);
    void setInputPassesThrough(bool passes);
    void setCursor(::Cursor cursor);
    void setDecorations(const Decorations& decorations);
    const Decorations& decorations() const { return m_decorations; }

    // --- place; `rect` is in root-window pixels
    void setGeometry(const PixelRect& rect);
    const PixelRect& requestedGeometry() const { return m_requested; }
    // Records a configure event. Its position counts only when it is in root
    // coordinates: sent by the manager, or while the root is the parent.
    void noteConfigure(int x, int y, int width, int height, bool positionInRoot);
    // After a batch of events: where someone else (the window manager, the
    // user through it) put the window, when that is neither one of this
    // window's own requests nor a step on the way to one.
    std::optional<PixelRect> takeForeignGeometry();

    // --- states
    void setStates(const States& states, bool windowManagerRuns);
    const States& requestedStates() const { return m_states; }
    // What the window manager last put in the window's state property.
    States readStates() const;
    // Full screen as the manager last granted it.
    bool grantedFullScreen() const { return m_grantedFullScreen; }
    void setGrantedFullScreen(bool granted) { m_grantedFullScreen = granted; }

    // --- mapping and focus
    void map();
    void unmap(bool windowManagerRuns);
    bool isMapped() const { return m_mapped; }
    bool isViewable() const { return m_viewable; }
    // Whether the manager keeps the window minimised (WM_STATE iconic).
    bool isIconic() const;
    void setViewable(bool viewable) { m_viewable = viewable; }
    // Gives the window the keyboard now when it is viewable, else once it is.
    void takeFocus(bool windowManagerRuns);
    void focusIfPending(bool windowManagerRuns);

    // --- drawing
    X11WindowSurface& surface() { return *m_surface; }
    // The opacities of animating layers at the last frame.
    const std::vector<double>& animatedOpacities() const { return m_animatedOpacities; }
    void setAnimatedOpacities(std::vector<double> opacities) { m_animatedOpacities = std::move(opacities); }

private:
    void setHints();
    void writeDecorations();
    void sendStateChange(bool add, Atom state);

    X11Connection& m_connection;
    std::weak_ptr<Window> m_window;
    const Window* m_layerWindow { nullptr };
    ::Window m_id { 0 };
    ::Window m_topLevel { 0 };
    long m_eventMask { 0 };
    Colormap m_colormap { 0 };
    bool m_withAlpha { false };
    std::unique_ptr<X11WindowSurface> m_surface;

    std::optional<std::string> m_title;
    ::Window m_transientFor { 0 };
    bool m_inputPassesThrough { false };
    Decorations m_decorations;
    struct Request {
        PixelRect rect;
        double sentAt { 0 };
    };
    PixelRect m_requested;
    bool m_geometrySet { false };
    std::deque<Request> m_pendingGeometry;
    PixelRect m_known;
    bool m_configureSeen { false };
    States m_states;
    bool m_statesApplied { false };
    bool m_grantedFullScreen { false };
    bool m_mapped { false };
    bool m_viewable { false };
    bool m_focusPending { false };
    std::vector<double> m_animatedOpacities;
};

} // namespace platform::x11
