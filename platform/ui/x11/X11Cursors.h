#pragma once

#include "platform/ui/Cursor.h"

#include "platform/ui/x11/X11Connection.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::x11 {

// The X cursors of the layer's cursors: the standard shapes from the cursor
// font, image cursors as full-colour cursors with their hot spot. Each is
// made once; an image cursor's X cursor goes when the layer's cursor does.
class X11Cursors {
public:
    // Bigger images are scaled down; servers refuse huge cursors.
    static constexpr int kMaxImageSide = 128;

    explicit X11Cursors(X11Connection& connection)
        : m_connection(connection)
    {
    }
    ~X11Cursors();
    X11Cursors(const X11Cursors&) = delete;
    X11Cursors& operator=(const X11Cursors&) = delete;

    // The X cursor for `cursor`; the arrow for null and for an image the
    // server cannot show.
    ::Cursor cursorFor(const std::shared_ptr<platform::Cursor>& cursor);

private:
    ::Cursor standard(const std::string& name);
    ::Cursor fromImage(const platform::Cursor& cursor);

    X11Connection& m_connection;
    std::map<std::string, ::Cursor> m_standard;
    struct ImageCursor {
        std::weak_ptr<platform::Cursor> owner;
        ::Cursor cursor { 0 };
    };
    std::vector<ImageCursor> m_images;
};

} // namespace platform::x11
