#pragma once

#include "platform/foundation/Geometry.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

class Image;

// A pointer shape: an image with a hot spot, or one of the standard shapes.
// The application keeps a stack: push() shows a cursor and remembers the one
// before, pop() (on any cursor) takes the top off and shows what is under it.
class Cursor : public std::enable_shared_from_this<Cursor> {
public:
    Cursor(std::shared_ptr<Image> image, Point hotSpot, std::string name = {});

    static std::shared_ptr<Cursor> arrow();
    static std::shared_ptr<Cursor> pointingHand();
    static std::shared_ptr<Cursor> iBeam();
    static std::shared_ptr<Cursor> crosshair();

    std::shared_ptr<Image> image() const { return m_image; }
    Point hotSpot() const { return m_hotSpot; }
    const std::string& name() const { return m_name; }

    // Shows this cursor now, leaving the stack as it is.
    void set();
    void push();
    // Pops whatever cursor is on top of the stack, whichever cursor is asked.
    void pop() { popStack(); }

    static void popStack();
    // The cursor on screen.
    static std::shared_ptr<Cursor> current();
    static std::vector<std::shared_ptr<Cursor>> stackForTesting();
    static void resetForTesting();

private:
    std::shared_ptr<Cursor> owned();

    std::shared_ptr<Image> m_image;
    Point m_hotSpot;
    std::string m_name;
};

} // namespace platform
