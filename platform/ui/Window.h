#pragma once

#include "platform/foundation/Color.h"
#include "platform/foundation/Geometry.h"
#include "platform/ui/Responder.h"
#include "platform/ui/WindowDelegate.h"
#include "platform/ui/WindowTypes.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Button;
class Screen;
class View;
class ViewController;
class WindowController;
class WindowFrameView;
enum class WindowChange;

// A window: a frame in screen coordinates (origin at the bottom left of the
// first screen), a frame view that holds the content view and the title bar,
// its place in the application's window order, child windows that move and
// hide with it, full screen, sheets, and the dispatch of its events.
class Window : public Responder {
public:
    // Notification names, posted on the default centre with the window as sender.
    static constexpr const char* DidResizeNotification = "WindowDidResizeNotification";
    static constexpr const char* DidMoveNotification = "WindowDidMoveNotification";
    static constexpr const char* DidBecomeKeyNotification = "WindowDidBecomeKeyNotification";
    static constexpr const char* DidResignKeyNotification = "WindowDidResignKeyNotification";
    static constexpr const char* DidBecomeMainNotification = "WindowDidBecomeMainNotification";
    static constexpr const char* DidResignMainNotification = "WindowDidResignMainNotification";
    static constexpr const char* WillCloseNotification = "WindowWillCloseNotification";
    static constexpr const char* DidEnterFullScreenNotification = "WindowDidEnterFullScreenNotification";
    static constexpr const char* DidExitFullScreenNotification = "WindowDidExitFullScreenNotification";

    static constexpr double kTitlebarHeight = 22;

    explicit Window(Rect contentRect = {}, unsigned styleMask = WindowStyle::Titled | WindowStyle::Closable
                        | WindowStyle::Miniaturizable | WindowStyle::Resizable,
        BackingStore backing = BackingStore::Buffered, bool defer = false);
    ~Window() override;
    void initialize() override;

    // === Identity
    int windowNumber() const { return m_number; }
    const std::string& title() const { return m_title; }
    void setTitle(const std::string& title);
    TitleVisibility titleVisibility() const { return m_titleVisibility; }
    void setTitleVisibility(TitleVisibility visibility);
    bool titlebarAppearsTransparent() const { return m_titlebarTransparent; }
    void setTitlebarAppearsTransparent(bool transparent);

    // === Style
    unsigned styleMask() const { return m_styleMask; }
    void setStyleMask(unsigned styleMask);
    int level() const { return m_level; }
    void setLevel(int level);
    unsigned collectionBehavior() const { return m_collectionBehavior; }
    void setCollectionBehavior(unsigned behavior) { m_collectionBehavior = behavior; }
    AnimationBehavior animationBehavior() const { return m_animationBehavior; }
    void setAnimationBehavior(AnimationBehavior behavior) { m_animationBehavior = behavior; }
    const Color& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const Color& color);
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque);
    bool hasShadow() const { return m_hasShadow; }
    void setHasShadow(bool shadow);
    double alphaValue() const { return m_alpha; }
    void setAlphaValue(double alpha);
    bool isMovableByWindowBackground() const { return m_movableByBackground; }
    void setMovableByWindowBackground(bool movable) { m_movableByBackground = movable; }
    bool isMovable() const { return m_movable; }
    void setMovable(bool movable) { m_movable = movable; }
    bool ignoresMouseEvents() const { return m_mousePolicy == MouseEventsPolicy::Ignore; }
    void setIgnoresMouseEvents(bool ignores);
    MouseEventsPolicy mouseEventsPolicy() const { return m_mousePolicy; }
    // The close, miniaturise and zoom buttons of the title bar; their action
    // and target may be changed, and they may be hidden.
    std::shared_ptr<Button> standardWindowButton(WindowButton kind);

    // === Geometry
    const Rect& frame() const { return m_frame; }
    void setFrame(const Rect& frame, Display display = Display::Later);
    void setFrameOrigin(Point origin);
    void setContentSize(Size size);
    // Centres the window a little above the middle of its screen.
    void center();
    Rect contentRectForFrameRect(const Rect& frame) const;
    Rect frameRectForContentRect(const Rect& contentRect) const;
    // The smallest frame size of a window the user can resize: a frame set
    // smaller grows to it, keeping its top-left corner, and the desktop is
    // told not to let the user make it smaller. A window without the
    // resizable style (a strip the program sizes itself) or in full screen
    // is not held to it.
    Size minSize() const { return m_minSize; }
    void setMinSize(Size size);
    // Whether minSize() holds for the window in its style now.
    bool keepsMinSize() const;
    // Keeps a titled window's top edge below the menu bar of its screen
    // (one zoomed or in full screen is where the desktop put it).
    virtual Rect constrainFrameRect(const Rect& frame, const Screen* screen) const;
    Point convertPointToScreen(Point inWindow) const;
    Point convertPointFromScreen(Point inScreen) const;
    Rect convertRectToScreen(const Rect& inWindow) const;
    Rect convertRectFromScreen(const Rect& inScreen) const;
    // The screen that holds most of the window; none when it is off every screen.
    std::shared_ptr<Screen> screen() const;
    Point mouseLocationOutsideOfEventStream() const;

    // === Content
    std::shared_ptr<View> contentView();
    void setContentView(std::shared_ptr<View> view);
    std::shared_ptr<ViewController> contentViewController() const { return m_contentViewController; }
    // Loads the controller's view and makes it the content view.
    void setContentViewController(std::shared_ptr<ViewController> controller);
    // The view above the content view: it holds the content view and the
    // title-bar container.
    std::shared_ptr<View> frameView();
    std::shared_ptr<WindowController> windowController() const { return m_windowController.lock(); }
    void setWindowController(std::weak_ptr<WindowController> controller) { m_windowController = std::move(controller); }

    // === Order, key and main
    bool isVisible() const { return m_visible; }
    void orderFront();
    void orderFrontRegardless() { orderFront(); }
    void orderBack();
    void orderOut();
    void orderWindow(WindowOrdering ordering, int relativeToWindowNumber = 0);
    void makeKeyAndOrderFront();
    void makeKeyWindow();
    void makeMainWindow();
    bool isKeyWindow() const;
    bool isMainWindow() const;
    virtual bool canBecomeKeyWindow() const;
    virtual bool canBecomeMainWindow() const;
    // Closes as a press of the close button does: runs the button's action,
    // which may have been retargeted (a room asks for confirmation first); a
    // window without a usable close button goes straight to closeIfDelegateAgrees().
    void performClose();
    // The close button's own action: asks the delegate's windowShouldClose
    // and closes when it agrees.
    void closeIfDelegateAgrees();
    // Orders the window out, detaches its children and sheets, and takes it
    // off the application's list.
    void close();
    bool isClosed() const { return m_closed; }

    // === Miniaturising
    // Takes the window off the screen as the title bar's minimise button
    // does: the desktop keeps it (a window manager in its list of windows)
    // until the user, or orderFront(), brings it back with its place, size
    // and contents. Only a window whose style has the minimise button.
    void miniaturize();
    // Brings a miniaturised window back and gives it the keyboard.
    void deminiaturize();
    bool isMiniaturized() const { return m_miniaturized; }
    // The desktop minimised the window by itself (a window manager's own
    // button or key): the window follows, whatever its style.
    void desktopDidMiniaturize();

    // === Zooming and placement
    // Zoomed, a window fills the visible area of its screen, as a window
    // manager keeps a maximised window; ending the zoom brings back the
    // frame it had before. A frame the program sets ends the zoom, as the
    // user's drag ends a maximised window's. Only a resizable window out of
    // full screen zooms.
    bool isZoomed() const { return m_zoomed; }
    void setZoomed(bool zoomed);
    // The desktop zoomed the window, or ended its zoom, by itself (a window
    // manager's maximise button): the window follows; where the desktop
    // puts it comes through desktopDidPlace().
    void desktopDidZoom(bool zoomed);
    // The desktop put the window at `frame` (a window manager's move,
    // resize or maximise, often the user's, or another program's request):
    // the window takes it, zoom and all, but for what it refuses. A window
    // without the resizable style keeps its size (and its top edge where
    // the desktop put it); a place rule may answer another place. What the
    // window refused it asks the desktop back for.
    void desktopDidPlace(const Rect& frame);
    // Where the window stands when offered `offered`, as desktopDidPlace()
    // takes it. A move loop of the program's own, in which the user drags
    // the window, asks it too, so that the user's move keeps the same rules
    // whoever carries it out.
    Rect acceptedPlace(const Rect& offered) const;
    // Where the window stands when the desktop offers `offered` (already at
    // the window's own size); none takes every place.
    using DesktopPlaceRule = std::function<Rect(const Rect& offered)>;
    void setDesktopPlaceRule(DesktopPlaceRule rule) { m_desktopPlaceRule = std::move(rule); }
    // How the window stands now, for setPlacement().
    WindowPlacement placement() const;
    // Puts the window back as `placement` says: out of the zoom and full
    // screen it is in, at the placement's frame exactly, then zoomed or in
    // full screen again. A frame that no screen shows any more goes to the
    // top left of the first screen's visible area.
    void setPlacement(const WindowPlacement& placement);

    // === Child windows
    // Adds `child` above (or below) this window; it then hides and shows
    // with this window, and moves with it unless `motion` keeps its place. A
    // child above stands over the children added before it too, and keeps
    // that place whenever the family comes forward.
    void addChildWindow(const std::shared_ptr<Window>& child, WindowOrdering ordering = WindowOrdering::Above,
        ChildMotion motion = ChildMotion::FollowsParent);
    void removeChildWindow(const std::shared_ptr<Window>& child);
    const std::vector<std::shared_ptr<Window>>& childWindows() const { return m_children; }
    std::shared_ptr<Window> parentWindow() const { return m_parent.lock(); }

    // === Full screen
    // Enters or leaves full screen: the frame becomes the screen's (the resize
    // notification fires inside that change) and the delegate hears will and
    // did. A window whose collection behaviour says "no full screen" does not enter.
    void toggleFullScreen();
    bool isFullScreen() const { return (m_styleMask & WindowStyle::FullScreen) != 0; }
    // Esc that no view took leaves full screen, as on every desktop.
    void keyDown(const Event& event) override;

    // === Sheets
    // Shows `sheet` attached to this window; `completion` hears the answer
    // given to endSheet(). A second sheet waits until the first has ended.
    void beginSheet(const std::shared_ptr<Window>& sheet, std::function<void(long response)> completion);
    void endSheet(Window& sheet, long response = ModalResponse::Stop);
    std::shared_ptr<Window> attachedSheet() const { return m_sheet; }
    std::shared_ptr<Window> sheetParent() const { return m_sheetParent.lock(); }
    std::size_t queuedSheetCount() const { return m_sheetQueue.size(); }
    // The shown sheet that holds this window's family (the windows tied to
    // one head by child and sheet links), if this window is neither that
    // sheet nor one of its own: it takes the family's presses and keys.
    std::shared_ptr<Window> sheetHoldingFamily() const;

    // === Responders and events
    std::shared_ptr<Responder> firstResponder() const { return m_firstResponder.lock(); }
    // Asks the current first responder to resign and `responder` to accept;
    // null makes the window itself first responder.
    bool makeFirstResponder(const std::shared_ptr<Responder>& responder);
    // Dispatches an event aimed at this window.
    virtual void sendEvent(const Event& event);
    // The view that took the current mouse press, if any.
    std::shared_ptr<View> pressedView() const { return m_pressedView.lock(); }

    // === Layout and drawing
    // Runs the constraint layout now if anything asked for it.
    void layoutIfNeeded();
    void setNeedsLayout();
    bool needsLayout() const { return m_needsLayout; }
    // The whole window needs drawing (or, with false, nothing does).
    void setViewsNeedDisplay(bool needed);
    bool viewsNeedDisplay() const { return m_needsDisplay; }
    // Only `area` (window coordinates) changed; a view asks this for its bounds.
    void setNeedsDisplayInRect(const Rect& area);
    // Lays out and draws now (headless: marks the window drawn).
    void display();
    // What the latest display is for: the area that changed since the one
    // before, or nothing when the whole window is to be drawn.
    const std::optional<Rect>& changedArea() const { return m_changedArea; }
    std::uint64_t displayCount() const { return m_displayCount; }

    // === Delegate
    void setDelegate(std::weak_ptr<WindowDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<WindowDelegate> delegate() const { return m_delegate.lock(); }

    // === Used by the application and the view tree
    void viewWillLeaveTree(View& view);
    // Entered and exited events of the tracking areas in this window.
    void updateTrackingAreas(const Event& event, bool pointerInWindow);
    // Whether a click at `inWindow` lands on this window (transparent parts of
    // a window that is not opaque let clicks through by default).
    bool acceptsMouseAt(Point inWindow);

protected:
    virtual void frameDidChange(const Rect&) { }

private:
    WindowFrameView& frameViewRef();
    void ensureFrameView();
    void layoutFrameView();
    void notify(const char* name);
    void applyFrame(Rect frame, bool constrain);
    void orderIn(WindowOrdering ordering, Window* relativeTo);
    void setVisible(bool visible);
    void takeOffScreen(WindowChange change);
    // The screen the window is on, else the key window's (or the first).
    std::shared_ptr<Screen> screenOrMain() const;
    // Sets `frame`, kept below the menu bar when `constrain`, ending a zoom.
    void placeUnzoomed(const Rect& frame, bool constrain);
    void showChildren();
    void hideChildren();
    // The frontmost shown window of this one's family (itself, its children
    // and sheet, theirs in turn), leaving out `except` and its own family:
    // where a window ordered in above the family goes.
    Window* frontOfFamily(const Window* except) const;
    void sendToController(bool appear, bool will);
    void scheduleLayout();
    void startNextSheet();
    // Where `sheet` shows: centred below this window's title bar, kept on
    // the visible area of this window's screen.
    Point sheetOrigin(const Window& sheet) const;
    void dispatchMouse(const Event& event);

    int m_number { 0 };
    Rect m_frame;
    Size m_minSize;
    unsigned m_styleMask { 0 };
    std::string m_title;
    TitleVisibility m_titleVisibility { TitleVisibility::Visible };
    bool m_titlebarTransparent { false };
    int m_level { 0 };
    unsigned m_collectionBehavior { 0 };
    AnimationBehavior m_animationBehavior { AnimationBehavior::Default };
    Color m_backgroundColor { Color::grey(0.93) };
    bool m_opaque { true };
    bool m_hasShadow { true };
    double m_alpha { 1 };
    bool m_movableByBackground { false };
    bool m_movable { true };
    MouseEventsPolicy m_mousePolicy { MouseEventsPolicy::Default };

    std::shared_ptr<WindowFrameView> m_frameView;
    std::shared_ptr<View> m_contentView;
    std::shared_ptr<ViewController> m_contentViewController;
    std::weak_ptr<WindowController> m_windowController;
    std::weak_ptr<WindowDelegate> m_delegate;

    bool m_visible { false };
    bool m_miniaturized { false };
    bool m_closed { false };
    std::vector<std::shared_ptr<Window>> m_children;
    std::weak_ptr<Window> m_parent;
    bool m_hiddenWithParent { false };
    WindowOrdering m_orderingInParent { WindowOrdering::Above };
    ChildMotion m_motionInParent { ChildMotion::FollowsParent };
    DesktopPlaceRule m_desktopPlaceRule;
    // The frame is where the desktop put the window (the user's move through
    // a window manager) or a placement put it back: shown again, the window
    // stands there as it is, above the menu bar's strip too. A frame the
    // program sets is kept below the strip as ever.
    bool m_placedByDesktop { false };

    Rect m_frameBeforeFullScreen;
    bool m_zoomed { false };
    Rect m_frameBeforeZoom;

    std::shared_ptr<Window> m_sheet;
    std::function<void(long)> m_sheetCompletion;
    std::deque<std::pair<std::shared_ptr<Window>, std::function<void(long)>>> m_sheetQueue;
    std::weak_ptr<Window> m_sheetParent;

    std::weak_ptr<Responder> m_firstResponder;
    std::weak_ptr<View> m_pressedView;
    std::weak_ptr<View> m_rightPressedView;
    bool m_movingByBackground { false };
    Point m_moveLastScreenPoint;
    std::weak_ptr<View> m_cursorRectView;

    bool m_needsLayout { false };
    bool m_layoutScheduled { false };
    bool m_inLayout { false };
    bool m_needsDisplay { true };
    bool m_wholeNeedsDisplay { true };
    Rect m_dirtyArea;
    std::optional<Rect> m_changedArea;
    std::uint64_t m_displayCount { 0 };
};

} // namespace platform
