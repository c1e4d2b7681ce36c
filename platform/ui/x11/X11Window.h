#pragma once

#include "platform/ui/Window.h"
#include "platform/ui/x11/AlphaShape.h"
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
        // Maximised both ways; one way alone is no zoom of the layer's.
        bool maximized { false };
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

    // How long after a geometry request, and after the manager's first
    // answer to it, the manager's places still count as steps towards it
    // rather than as its own decision.
    static constexpr double kRequestPatienceSeconds = 1.0;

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
    // Before the first mapping: the window manager leaves the window alone.
    void setOverrideRedirect(bool overrideRedirect);
    // Cuts the window to `runs` (window pixels); nothing restores the full rectangle.
    void setVisibleRuns(std::optional<std::vector<PixelRun>> runs);
    // Whether a window cut to what it draws takes the pointer over the whole
    // of its rectangle all the same. X clips a window's input to its visible
    // shape, so the pointer goes to an input-only window of the same place,
    // kept right above this one, whose events count as this window's.
    void setCatchesPointer(bool catches);
    // The input-only window while it is wanted, else 0.
    ::Window pointerCatcher() const { return m_catcherMapped ? m_catcher : 0; }
    // Whether `id` is this window or its pointer catcher.
    bool owns(::Window id) const { return id == m_id || (m_catcher && id == m_catcher); }
    // Puts the pointer catcher right above the root's child that holds this window.
    void stackPointerCatcher();
    const Decorations& decorations() const { return m_decorations; }

    // --- place; `rect` is in root-window pixels
    void setGeometry(const PixelRect& rect);
    // Asks for `rect` even when it is what was asked for last: the manager
    // may have put the window elsewhere meanwhile (full screen).
    void requestGeometryAgain(const PixelRect& rect);
    const PixelRect& requestedGeometry() const { return m_requested; }
    // The smallest size, in pixels, the manager lets the user give the
    // window; none leaves it free.
    void setMinimumSize(std::optional<PixelSize> size);
    // Whether the manager is to keep the window at the size last asked for
    // (the smallest and largest size both that one), as it does for a
    // window the user may not resize.
    void setFixedSize(bool fixed);
    // Records where a configure event shows the window, in root pixels.
    void noteConfigure(const PixelRect& shown);
    // After a batch of events: where someone else (the window manager, the
    // user through it) put the window, when that is neither one of this
    // window's own requests nor a step on the way to one.
    std::optional<PixelRect> takeForeignGeometry();
    // Whether a configure event came since takeForeignGeometry() last looked.
    bool hasUnreadPlace() const { return m_configureSeen; }

    // --- states
    void setStates(const States& states, bool windowManagerRuns);
    const States& requestedStates() const { return m_states; }
    // What the window manager last put in the window's state property.
    States readStates() const;
    // Full screen as the manager last granted it.
    bool grantedFullScreen() const { return m_grantedFullScreen; }
    // Whether a change of full screen this window asked the manager for is
    // not yet carried out: until its state shows what was asked last, what
    // the manager reports are steps of carrying out this window's requests.
    bool fullScreenChangeInFlight() const { return m_fullScreenInFlight; }
    void setFullScreenChangeInFlight(bool inFlight);
    void setGrantedFullScreen(bool granted) { m_grantedFullScreen = granted; }
    // The same for maximised: what the manager last granted, and whether a
    // change asked of it is still on its way.
    bool grantedMaximized() const { return m_grantedMaximized; }
    void setGrantedMaximized(bool granted) { m_grantedMaximized = granted; }
    bool maximizeChangeInFlight() const { return m_maximizeInFlight; }
    void setMaximizeChangeInFlight(bool inFlight) { m_maximizeInFlight = inFlight; }
    // The manager maximised the window, or ended it, by itself: that is
    // what the window has now, with nothing to ask for.
    void noteManagerMaximized(bool maximized);

    // --- mapping and focus
    void map();
    void unmap(bool windowManagerRuns);
    // Asks the manager to minimise the window (plain unmapping without one);
    // map() brings it back.
    void iconify(bool windowManagerRuns);
    // The manager minimised the window by itself.
    void noteIconified();
    // Minimised at this program's or the manager's wish and not yet mapped
    // again or withdrawn. The manager still manages such a window: it
    // counts as mapped, and state and geometry requests go to the manager.
    bool isIconified() const { return m_iconified; }
    // The manager mapped a minimised window again (the user restored it).
    void noteRestored();
    // Mapped and not withdrawn since (minimised or not).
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
    // The size hints: the place last asked for and the minimum size, or
    // that size as both bounds when the size is fixed.
    void writeNormalHints();
    void setHints();
    void placePointerCatcher();
    void noteUnmapped();
    void writeDecorations();
    // Asks the manager to add or remove `state`, and `alsoState` with it.
    void sendStateChange(bool add, Atom state, Atom alsoState = 0);
    // The state property's atoms for `states`.
    std::vector<Atom> stateAtoms(const States& states) const;
    // The manager places a maximised window from now on: the places this
    // window asked for before are no longer its own to wait for.
    void leavePlacingToManager();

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
    std::optional<std::vector<PixelRun>> m_visibleRuns;
    ::Window m_catcher { 0 };
    bool m_catcherWanted { false };
    bool m_catcherMapped { false };
    ::Cursor m_cursor { 0 };
    struct Request {
        PixelRect rect;
        double sentAt { 0 };
        // When the manager's first configure event after the request came.
        std::optional<double> answeredAt;
    };
    PixelRect m_requested;
    bool m_geometrySet { false };
    std::optional<PixelSize> m_minimumSize;
    bool m_fixedSize { false };
    std::deque<Request> m_pendingGeometry;
    PixelRect m_known;
    double m_knownAt { 0 };
    bool m_configureSeen { false };
    States m_states;
    bool m_statesApplied { false };
    bool m_grantedFullScreen { false };
    bool m_fullScreenInFlight { false };
    bool m_grantedMaximized { false };
    bool m_maximizeInFlight { false };
    bool m_mapped { false };
    bool m_iconified { false };
    bool m_viewable { false };
    bool m_focusPending { false };
    std::vector<double> m_animatedOpacities;
};

} // namespace platform::x11
