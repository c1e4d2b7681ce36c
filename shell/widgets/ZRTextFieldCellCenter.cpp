/*
 * Centres a text cell's title rectangle vertically, and starts editing in that rectangle shifted
 * by the stored offset.
 */
#include "shell/widgets/ZRTextFieldCellCenter.h"

#include "platform/foundation/Log.h"

#include <sstream>

using platform::Rect;

Rect ZRTextFieldCellCenter::titleRectForBounds(const Rect& bounds) const
{
    Rect title = platform::TextFieldCell::titleRectForBounds(bounds);
    double natural = cellSize().height;
    // Example: a 30-high title with a natural height of 18 moves down 6 and becomes 18 high. Text
    // taller than the box moves the rectangle up.
    title.origin.y += (title.height() - natural) / 2;
    title.size.height = natural;
    return title;
}

Rect ZRTextFieldCellCenter::selectWithFrame(const Rect& frame, platform::View&, std::size_t start, std::size_t length)
{
    Rect title = titleRectForBounds(frame);
    title.origin.y += m_oringeY;
    // The rectangle returned comes from beginEditing; the rectangle logged is the shifted title
    // rectangle.
    Rect editing = beginEditing(title, start, length);
    std::ostringstream line;
    line << "titleRect = " << title;
    platform::Log::write(line.str());
    return editing;
}
