#include "rooms/common/BarMinimumWidth.h"

#include "platform/ui/ConstraintSolver.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace platform;

namespace {

// Two widths wide enough for every part to stand apart.
constexpr double kWide = 4000;
constexpr double kWider = 6000;

// The shown parts of the bar's shown strips, in the bar's coordinates, with
// the bar's own edges as two parts of no width.
std::vector<Rect> partsAt(View& bar, double width)
{
    Rect frame = bar.frame();
    bar.setFrameFromLayout({ frame.origin, { width, frame.height() } });
    ConstraintSolver::solve(bar);
    // The edges stand beside every part, whatever the bar's height now.
    constexpr double kTall = 1e6;
    std::vector<Rect> parts { { 0, -kTall, 0, 2 * kTall }, { width, -kTall, 0, 2 * kTall } };
    for (const auto& strip : bar.subviews()) {
        if (strip->isHidden())
            continue;
        for (const auto& part : strip->subviews()) {
            if (part->isHidden() || part->frame().isEmpty())
                continue;
            Rect place = part->frame();
            place.origin = { place.x() + strip->frame().x(), place.y() + strip->frame().y() };
            parts.push_back(place);
        }
    }
    return parts;
}

bool sideBySide(const Rect& a, const Rect& b) { return a.minY() < b.maxY() && b.minY() < a.maxY(); }

} // namespace

double barMinimumWidth(View& bar)
{
    const Rect saved = bar.frame();
    const auto wide = partsAt(bar, kWide);
    const auto wider = partsAt(bar, kWider);
    bar.setFrameFromLayout(saved);
    ConstraintSolver::solve(bar);

    double least = 0;
    for (std::size_t left = 0; left < wide.size(); ++left) {
        for (std::size_t right = 0; right < wide.size(); ++right) {
            if (left == right || !sideBySide(wide[left], wide[right]) || wide[left].midX() >= wide[right].midX())
                continue;
            // The gap between them grows with the width at a steady rate;
            // one that does not grow (two parts pinned to the same edge) is
            // the same at every width.
            const double gap = wide[right].minX() - wide[left].maxX();
            const double growth = (wider[right].minX() - wider[left].maxX() - gap) / (kWider - kWide);
            if (growth > 0)
                least = std::max(least, kWide - gap / growth);
        }
    }
    return std::ceil(least);
}
