/*
 * Plain value types for 2-D geometry: a point, a size, edge margins and a rectangle built from an
 * origin and a size. Rect derives its edges from origin plus size and returns new rectangles for
 * intersection, union, inset, offset and pixel rounding instead of changing itself. A size with a
 * zero or negative side counts as empty throughout.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <ostream>

namespace platform {

struct Point {
    double x { 0 };
    double y { 0 };

    bool operator==(const Point&) const = default;
};

struct Size {
    double width { 0 };
    double height { 0 };

    bool operator==(const Size&) const = default;
    bool isEmpty() const { return width <= 0 || height <= 0; }
};

// Margins around a rectangle, in the order the layout code names them.
struct EdgeInsets {
    double top { 0 };
    double left { 0 };
    double bottom { 0 };
    double right { 0 };

    bool operator==(const EdgeInsets&) const = default;
};

// An axis-aligned rectangle. Whether y grows up or down depends on the
// coordinate space it lives in; the rectangle itself does not care.
struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s)
        : origin(o)
        , size(s)
    {
    }
    Rect(double x, double y, double w, double h)
        : origin { x, y }
        , size { w, h }
    {
    }

    bool operator==(const Rect&) const = default;

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    Point center() const { return { midX(), midY() }; }
    bool isEmpty() const { return size.isEmpty(); }

    // Half-open on the far edges, so adjacent rectangles never share a point.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    // Unlike contains(Point) this is closed on every edge: a rectangle contains itself, and
    // {10,0,0,0} lies in {0,0,10,10}.
    bool contains(const Rect& r) const
    {
        return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
    }
    // Rectangles that only touch do not intersect: for {0,0,10,10} and {10,0,5,5} the test 10 < 10
    // is false. An empty rectangle intersects nothing.
    bool intersects(const Rect& r) const
    {
        return !isEmpty() && !r.isEmpty() && r.minX() < maxX() && r.maxX() > minX() && r.minY() < maxY()
            && r.maxY() > minY();
    }
    Rect intersection(const Rect& r) const
    {
        // Disjoint or empty inputs give the default rectangle, all zeros, which isEmpty reports as
        // empty.
        if (!intersects(r))
            return {};
        double x0 = std::max(minX(), r.minX());
        double y0 = std::max(minY(), r.minY());
        return { x0, y0, std::min(maxX(), r.maxX()) - x0, std::min(maxY(), r.maxY()) - y0 };
    }
    Rect united(const Rect& r) const
    {
        // An empty side is ignored rather than stretching the union out to its origin.
        if (isEmpty())
            return r;
        if (r.isEmpty())
            return *this;
        double x0 = std::min(minX(), r.minX());
        double y0 = std::min(minY(), r.minY());
        return { x0, y0, std::max(maxX(), r.maxX()) - x0, std::max(maxY(), r.maxY()) - y0 };
    }
    Rect insetBy(double dx, double dy) const
    {
        // Each side moves in by dx and dy, so the width shrinks by 2*dx; negative values grow the
        // rectangle.
        return { origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy };
    }
    Rect offsetBy(double dx, double dy) const { return { origin.x + dx, origin.y + dy, size.width, size.height }; }
    Rect integral() const
    {
        // Rounds outward so the result covers the original: {0.5,0.5,1,1} floors to 0,0 and ceils
        // its far edges from 1.5 to 2, giving {0,0,2,2}.
        double x0 = std::floor(minX());
        double y0 = std::floor(minY());
        return { x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0 };
    }
};

inline std::ostream& operator<<(std::ostream& os, const Point& p) { return os << "{" << p.x << ", " << p.y << "}"; }
inline std::ostream& operator<<(std::ostream& os, const Size& s)
{
    return os << "{" << s.width << ", " << s.height << "}";
}
inline std::ostream& operator<<(std::ostream& os, const Rect& r)
{
    return os << "{{" << r.x() << ", " << r.y() << "}, {" << r.width() << ", " << r.height() << "}}";
}

} // namespace platform
