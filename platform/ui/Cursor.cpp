/*
 * Keeps one process-wide cursor state: a stack of pushed cursors and the cursor last shown. It is
 * created on first use, together with a registered reset hook. Every change goes through show,
 * which records the cursor and hands it to the application's window system.
 */
#include "platform/ui/Cursor.h"

#include "platform/foundation/ProcessState.h"
#include "platform/ui/Application.h"
#include "platform/ui/WindowSystem.h"

namespace platform {

namespace {

struct CursorState {
    std::vector<std::shared_ptr<Cursor>> stack;
    std::shared_ptr<Cursor> current;
};

CursorState& state()
{
    static CursorState* cursors = [] {
        ProcessState::registerReset("cursors", [] { Cursor::resetForTesting(); });
        return new CursorState;
    }();
    return *cursors;
}

std::shared_ptr<Cursor> standard(const char* name)
{
    // Standard shapes carry no image, only a name.
    return std::make_shared<Cursor>(nullptr, Point {}, name);
}

void show(const std::shared_ptr<Cursor>& cursor)
{
    state().current = cursor;
    Application::shared().windowSystem().setCursor(cursor);
}

} // namespace

Cursor::Cursor(std::shared_ptr<Image> image, Point hotSpot, std::string name)
    : m_image(std::move(image))
    , m_hotSpot(hotSpot)
    , m_name(std::move(name))
{
}

std::shared_ptr<Cursor> Cursor::arrow()
{
    // Each standard cursor is created once, so every call returns the same pointer.
    static auto cursor = standard("arrow");
    return cursor;
}

std::shared_ptr<Cursor> Cursor::pointingHand()
{
    static auto cursor = standard("pointingHand");
    return cursor;
}

std::shared_ptr<Cursor> Cursor::iBeam()
{
    static auto cursor = standard("iBeam");
    return cursor;
}

std::shared_ptr<Cursor> Cursor::crosshair()
{
    static auto cursor = standard("crosshair");
    return cursor;
}

std::shared_ptr<Cursor> Cursor::owned()
{
    // Cursors live in shared pointers; one that does not is shown as a copy.
    if (auto self = weak_from_this().lock())
        return self;
    return std::make_shared<Cursor>(*this);
}

void Cursor::set() { show(owned()); }

void Cursor::push()
{
    auto self = owned();
    state().stack.push_back(self);
    show(self);
}

void Cursor::popStack()
{
    auto& stack = state().stack;
    if (stack.empty())
        return;
    stack.pop_back();
    // Popping the last entry shows the arrow rather than leaving the popped cursor on screen.
    show(stack.empty() ? arrow() : stack.back());
}

std::shared_ptr<Cursor> Cursor::current()
{
    auto& cursors = state();
    // Before any cursor has been shown, or after a reset, the arrow is reported.
    return cursors.current ? cursors.current : arrow();
}

std::vector<std::shared_ptr<Cursor>> Cursor::stackForTesting() { return state().stack; }

void Cursor::resetForTesting()
{
    auto& cursors = state();
    cursors.stack.clear();
    // Only the recorded state is cleared; the window system is not told, so the screen keeps its
    // cursor.
    cursors.current.reset();
}

} // namespace platform
