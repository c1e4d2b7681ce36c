/*
 * Counts down the media server token on the main run loop and renews it ahead of its end. start
 * records the end and schedules renew at the lead time before it. The renewal's callback either
 * retries every two seconds while time remains, or hands the fresh address to adopt and starts a
 * new count. Every stop, and so every start, bumps the generation, so callbacks from an earlier
 * count return without effect.
 */
#include "platform/rtc/janus/JanusAccessRefresh.h"

#include "platform/foundation/Log.h"

#include <algorithm>

namespace platform {

JanusAccessRefresh::JanusAccessRefresh(Renewal renewal, Adopt adopt)
    : m_renewal(std::move(renewal))
    , m_adopt(std::move(adopt))
{
}

// For example, a 300 s lifetime renews 60 s early, and a 30 s lifetime renews 15 s early.
double JanusAccessRefresh::leadTime(double lifetime) { return std::min(kLongestLead, lifetime / 2); }

double JanusAccessRefresh::now() const { return static_cast<double>(RunLoop::main().nowNanos()) / 1e9; }

void JanusAccessRefresh::start(double secondsLeft)
{
    stop();
    if (secondsLeft <= 0 || !m_renewal)
        return;
    m_endsAt = now() + secondsLeft;
    scheduleIn(secondsLeft - leadTime(secondsLeft), &JanusAccessRefresh::renew);
}

void JanusAccessRefresh::stop()
{
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
    ++m_generation;
}

void JanusAccessRefresh::scheduleIn(double seconds, void (JanusAccessRefresh::*step)())
{
    if (m_timer)
        m_timer->invalidate();
    // A negative delay is clamped to zero, and the timer holds only a weak reference, so it cannot
    // keep the object alive.
    m_timer = Timer::scheduled<JanusAccessRefresh>(std::max(0.0, seconds), false, weak_from_this(),
        [step](JanusAccessRefresh& self, Timer&) { (self.*step)(); });
}

void JanusAccessRefresh::renew()
{
    Log::write("media engine: renewing the access to the media server before it ends");
    m_renewal([weak = weak_from_this(), generation = m_generation](std::optional<SfuAddress> fresh) {
        auto self = weak.lock();
        if (!self || self->m_generation != generation)
            return;
        if (!fresh) {
            double left = self->m_endsAt - self->now();
            Log::write("media engine: no fresh access yet; " + std::to_string(static_cast<int>(left)) + " s left on the token");
            // Retries only while more than two seconds remain; otherwise it stops, and the token
            // runs out unrenewed.
            if (left > kRetryInterval)
                self->scheduleIn(kRetryInterval, &JanusAccessRefresh::renew);
            else
                self->stop();
            return;
        }
        SfuAddress address = *fresh;
        self->m_adopt(address);
        // The adopter may have stopped or restarted the counting.
        if (self->m_generation == generation)
            self->start(static_cast<double>(address.expiresIn));
    });
}

} // namespace platform
