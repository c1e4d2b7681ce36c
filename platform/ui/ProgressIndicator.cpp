/*
 * Draws a spinner of twelve spokes, turned by a repeating timer. startAnimation schedules the
 * timer, and each tick advances m_phase modulo twelve and asks for a redraw. stopAnimation and the
 * destructor invalidate the timer. draw fades each spoke by how far it trails the phase. hitTest
 * and drawsContentAt both go by isDisplayed, so a spinner that shows nothing lets clicks through.
 */
#include "platform/ui/ProgressIndicator.h"

#include "platform/ui/Painter.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
constexpr int kSpokes = 12;
}

ProgressIndicator::~ProgressIndicator()
{
    // Stops the repeating timer together with the view.
    if (m_timer)
        m_timer->invalidate();
}

void ProgressIndicator::startAnimation()
{
    // A second start must not schedule a second timer, which would double the speed.
    if (m_animating)
        return;
    m_animating = true;
    // Common modes: the spinner turns during drags and menus too.
    m_timer = Timer::scheduled(
        1.0 / 12, true, weakAs<ProgressIndicator>(),
        std::function<void(ProgressIndicator&, Timer&)>([](ProgressIndicator& self, Timer&) {
            self.m_phase = (self.m_phase + 1) % kSpokes;
            self.setNeedsDisplay();
        }),
        TimerModes::Common);
    setNeedsDisplay();
}

void ProgressIndicator::stopAnimation()
{
    if (!m_animating)
        return;
    m_animating = false;
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
    setNeedsDisplay();
}

void ProgressIndicator::setDisplayedWhenStopped(bool displayed)
{
    m_displayedWhenStopped = displayed;
    setNeedsDisplay();
}

void ProgressIndicator::draw(Painter& painter, const Rect&)
{
    if (!m_animating && !m_displayedWhenStopped)
        return;
    Rect box = bounds();
    double radius = std::min(box.width(), box.height()) / 2;
    Point center = box.center();
    for (int i = 0; i < kSpokes; ++i) {
        double angle = 2 * M_PI * i / kSpokes;
        // How many steps spoke i trails the phase, wrapped into 0 to 11: with phase 3, spoke 3 has
        // age 0 and alpha 1, spoke 1 has age 2 and alpha 0.86, and spoke 4 has age 11 and alpha
        // 0.23.
        int age = (m_phase - i + kSpokes) % kSpokes;
        double alpha = m_animating ? 1.0 - 0.07 * age : 0.35;
        // Each spoke runs from 45% to 90% of the radius, and its width never falls below 1.5.
        Point inner { center.x + std::cos(angle) * radius * 0.45, center.y + std::sin(angle) * radius * 0.45 };
        Point outer { center.x + std::cos(angle) * radius * 0.9, center.y + std::sin(angle) * radius * 0.9 };
        painter.drawLine(inner, outer, Color::grey(0.85, std::max(0.15, alpha)), std::max(1.5, radius * 0.14));
    }
}

std::shared_ptr<View> ProgressIndicator::hitTest(Point point)
{
    return isDisplayed() ? View::hitTest(point) : nullptr;
}

bool ProgressIndicator::drawsContentAt(Point point) const { return isDisplayed() && bounds().contains(point); }

} // namespace platform
