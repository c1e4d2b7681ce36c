#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/ui/Object.h"

#include <map>
#include <memory>
#include <string>

namespace platform {

class Responder;
class View;

// Option bits of a tracking area.
namespace TrackingOptions {
constexpr unsigned MouseEnteredAndExited = 0x01;
constexpr unsigned MouseMoved = 0x02;
constexpr unsigned CursorUpdate = 0x04;
constexpr unsigned ActiveWhenFirstResponder = 0x10;
constexpr unsigned ActiveInKeyWindow = 0x20;
constexpr unsigned ActiveInActiveApp = 0x40;
constexpr unsigned ActiveAlways = 0x80;
constexpr unsigned AssumeInside = 0x100;
constexpr unsigned InVisibleRect = 0x200;
constexpr unsigned EnabledDuringMouseDrag = 0x400;
} // namespace TrackingOptions

// A region of a view that reports the pointer entering, leaving and moving
// inside it to its owner. The area starts "outside" (or "inside" with
// AssumeInside), so installing it under a still pointer raises nothing; the
// next movement does.
class TrackingArea : public Object {
public:
    using UserInfo = std::map<std::string, std::string>;

    TrackingArea(Rect rect, unsigned options, std::weak_ptr<Responder> owner, UserInfo userInfo = {});

    const Rect& rect() const { return m_rect; }
    unsigned options() const { return m_options; }
    std::shared_ptr<Responder> owner() const { return m_owner.lock(); }
    const UserInfo& userInfo() const { return m_userInfo; }
    // The view the area is installed on.
    std::shared_ptr<View> view() const { return m_view.lock(); }

    bool isInside() const { return m_inside; }
    // The rectangle in its view's coordinates that counts now.
    Rect effectiveRect() const;

    // Used by View and Window.
    void attach(const std::shared_ptr<View>& view);
    void detach() { m_view.reset(); }
    void setInside(bool inside) { m_inside = inside; }

private:
    Rect m_rect;
    unsigned m_options { 0 };
    std::weak_ptr<Responder> m_owner;
    UserInfo m_userInfo;
    std::weak_ptr<View> m_view;
    bool m_inside { false };
};

} // namespace platform
