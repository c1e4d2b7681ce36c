/*
 * Drives the headless application for tests by posting pointer and key events to the Application
 * queue. flush then dispatches them all, and settle advances the main run loop by zero time so
 * that posted work, layout and drawing run. Mouse timestamps add up the delays within one gesture
 * in m_pendingDelay, and flush resets it. Menus are answered ahead of time by handing the window
 * system a chooser. Sheets are answered by clicking a tagged control or by ending the sheet.
 */
#include "platform/ui/UIDriver.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/HeadlessWindowSystem.h"
#include "platform/ui/Menu.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <sstream>
#include <stdexcept>

namespace platform {

UIDriver::UIDriver()
{
    // system() dereferences this same pointer without checking, so every other method relies on
    // this constructor check.
    if (!Application::shared().headless())
        throw std::logic_error("UIDriver needs the headless window system");
}

HeadlessWindowSystem& UIDriver::system() { return *Application::shared().headless(); }

void UIDriver::setScreens(const std::vector<Rect>& frames, double backingScaleFactor)
{
    system().setScreens(frames, backingScaleFactor);
}

Point UIDriver::screenPoint(const View& view, std::optional<Point> local) const
{
    // With no local point the bounds centre is used. The point goes from the view to window
    // coordinates (null target), then to the screen. A view with no window gets its window
    // coordinates back unchanged.
    Point point = local.value_or(view.bounds().center());
    Point inWindow = view.convertPointToView(point, nullptr);
    auto window = view.window();
    return window ? window->convertPointToScreen(inWindow) : inWindow;
}

void UIDriver::queueMouse(EventType type, Point screen, int clickCount, double delay)
{
    Event event = Event::mouse(type, screen, nullptr, clickCount);
    // Delays accumulate: a 4-step drag with secondsPerStep 0.1 stamps the dragged events at
    // now+0.1, +0.2, +0.3 and +0.4. The following mouse up adds 0, so it also stays at now+0.4.
    m_pendingDelay += delay;
    event.setTimestamp(RunLoop::main().now() + m_pendingDelay);
    Application::shared().postEvent(event);
}

void UIDriver::flush()
{
    // Reset before dispatching so the next gesture's timestamps start from the current time again.
    m_pendingDelay = 0;
    Application::shared().dispatchQueuedEvents();
    settle();
}

void UIDriver::moveTo(Point screen)
{
    queueMouse(EventType::MouseMoved, screen, 0);
    flush();
}

void UIDriver::moveTo(const View& view, std::optional<Point> local) { moveTo(screenPoint(view, local)); }

void UIDriver::click(Point screen, int clickCount)
{
    // The pointer moves first only when it is elsewhere, so repeated clicks in one spot add no
    // move events.
    if (system().mouseLocation() != screen)
        queueMouse(EventType::MouseMoved, screen, 0);
    // Each down/up pair carries its running count, so clickCount 2 posts a pair with 1 and then a
    // pair with 2, which reads as a double click.
    for (int count = 1; count <= clickCount; ++count) {
        queueMouse(EventType::LeftMouseDown, screen, count);
        queueMouse(EventType::LeftMouseUp, screen, count);
    }
    flush();
}

void UIDriver::click(const View& view, std::optional<Point> local) { click(screenPoint(view, local)); }

void UIDriver::doubleClick(const View& view, std::optional<Point> local) { click(screenPoint(view, local), 2); }

void UIDriver::rightClick(Point screen)
{
    if (system().mouseLocation() != screen)
        queueMouse(EventType::MouseMoved, screen, 0);
    queueMouse(EventType::RightMouseDown, screen, 1);
    queueMouse(EventType::RightMouseUp, screen, 1);
    flush();
}

void UIDriver::rightClick(const View& view, std::optional<Point> local) { rightClick(screenPoint(view, local)); }

void UIDriver::press(Point screen)
{
    queueMouse(EventType::LeftMouseDown, screen, 1);
    flush();
}

void UIDriver::release(Point screen)
{
    queueMouse(EventType::LeftMouseUp, screen, 1);
    flush();
}

void UIDriver::drag(Point from, Point to, int steps, double secondsPerStep)
{
    if (system().mouseLocation() != from)
        queueMouse(EventType::MouseMoved, from, 0);
    queueMouse(EventType::LeftMouseDown, from, 1);
    // Steps below 1 become 1. This keeps the division below off zero and makes the last drag event
    // land exactly on `to`.
    steps = std::max(steps, 1);
    for (int step = 1; step <= steps; ++step) {
        // t runs from 1/steps up to 1. For example, (0,0) to (10,0) in 4 steps drags through x =
        // 2.5, 5, 7.5 and 10.
        double t = static_cast<double>(step) / steps;
        Point at { from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t };
        queueMouse(EventType::LeftMouseDragged, at, 0, secondsPerStep);
    }
    queueMouse(EventType::LeftMouseUp, to, 1);
    flush();
}

void UIDriver::type(const std::string& text)
{
    // One key event per character (UTF-8 sequences stay whole).
    for (std::size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        // The length comes from the lead byte: under 0x80 is one byte, 110xxxxx two, 1110xxxx
        // three and 11110xxx four. Any other byte is taken alone.
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        std::string character = text.substr(i, length);
        i += length;
        // Space, CR or LF, and tab get their own key codes. Any other character is sent as
        // KeyCode::Other with the character as its text.
        KeyCode code = character == " " ? KeyCode::Space
            : character == "\r" || character == "\n" ? KeyCode::Return
            : character == "\t" ? KeyCode::Tab
                                : KeyCode::Other;
        Application::shared().postEvent(Event::key(EventType::KeyDown, character, code));
        Application::shared().postEvent(Event::key(EventType::KeyUp, character, code));
    }
    flush();
}

void UIDriver::pressKey(KeyCode key, unsigned modifiers)
{
    // The text is empty here, so the key code alone identifies the key.
    Application::shared().postEvent(Event::key(EventType::KeyDown, "", key, modifiers));
    Application::shared().postEvent(Event::key(EventType::KeyUp, "", key, modifiers));
    flush();
}

void UIDriver::paste(const std::string& text)
{
    // The pasteboard is filled before the Command-V events are posted, so whatever handles them
    // can read the text.
    system().setPasteboardString(text);
    Application::shared().postEvent(Event::key(EventType::KeyDown, "v", KeyCode::Other, ModifierFlags::Command));
    Application::shared().postEvent(Event::key(EventType::KeyUp, "v", KeyCode::Other, ModifierFlags::Command));
    flush();
}

void UIDriver::globalMouse(EventType type, Point screen)
{
    // Global events skip the queue and are delivered at once, so only settle is needed afterwards.
    Application::shared().deliverGlobalEvent(Event::mouse(type, screen, nullptr));
    settle();
}

void UIDriver::chooseInNextMenu(std::size_t index)
{
    // The chooser runs when the next menu opens. It returns the item to pick, or nullopt to
    // dismiss the menu.
    system().answerNextMenu([index](Menu&) { return std::optional<std::size_t>(index); });
}

void UIDriver::chooseInNextMenu(const std::string& title)
{
    system().answerNextMenu([title](Menu& menu) -> std::optional<std::size_t> {
        // The first item with an equal title wins. With no match, the miss is logged and the menu
        // is dismissed.
        for (std::size_t i = 0; i < menu.numberOfItems(); ++i)
            if (menu.itemAtIndex(i)->title() == title)
                return i;
        Log::write("test: the menu has no entry \"" + title + "\"; dismissed");
        return std::nullopt;
    });
}

void UIDriver::dismissNextMenu()
{
    system().answerNextMenu([](Menu&) { return std::optional<std::size_t>(); });
}

namespace {

// Depth-first and pre-order: the view itself is checked before its subviews, and the first Control
// with the tag is returned.
std::shared_ptr<Control> controlWithTag(View& view, int tag)
{
    if (auto control = std::dynamic_pointer_cast<Control>(view.sharedAs<View>()); control && control->tag() == tag)
        return control;
    for (auto& sub : view.subviews())
        if (auto found = controlWithTag(*sub, tag))
            return found;
    return nullptr;
}

} // namespace

bool UIDriver::answerSheet(Window& window, long response)
{
    auto sheet = window.attachedSheet();
    // With no sheet the method returns false and posts nothing.
    if (!sheet)
        return false;
    // A button whose tag equals the response handles the answer through its own click. Otherwise
    // the window ends the sheet with the response value directly.
    if (auto button = controlWithTag(*sheet->contentView(), static_cast<int>(response))) {
        button->performClick();
    } else {
        window.endSheet(*sheet, response);
    }
    settle();
    return true;
}

// Advancing by zero runs what is already due without moving the clock.
void UIDriver::settle() { RunLoop::main().advance(0); }

namespace {

void dump(const View& view, int depth, std::ostringstream& out)
{
    // Each line is indented two spaces per depth level. Flags appear only when set, and alpha is
    // shown only when it is below 1.
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << view.debugName() << " " << view.frame();
    if (view.isFlipped())
        out << " flipped";
    if (view.isHidden())
        out << " hidden";
    if (view.alphaValue() < 1)
        out << " alpha=" << view.alphaValue();
    out << "\n";
    for (auto& sub : view.subviews())
        dump(*sub, depth + 1, out);
}

} // namespace

std::string UIDriver::dumpViewTree(Window& window)
{
    std::ostringstream out;
    // The window header comes first, then the frame view at depth 1, so every view is indented
    // beneath it.
    out << "window #" << window.windowNumber() << " \"" << window.title() << "\" " << window.frame()
        << (window.isVisible() ? "" : " hidden") << "\n";
    dump(*window.frameView(), 1, out);
    return out.str();
}

std::string UIDriver::dumpViewTree(const View& view)
{
    std::ostringstream out;
    dump(view, 0, out);
    return out.str();
}

} // namespace platform
