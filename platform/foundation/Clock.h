#pragma once

#include <cstdint>

namespace platform {

// Converts seconds to the whole nanoseconds that clocks and timers count in.
// Integer time keeps "advance 0.999 s, then 0.001 s" exactly at one second.
std::int64_t secondsToNanos(double seconds);

// Monotonic time. The run loop reads time only through a Clock, so tests can
// swap in a ManualClock and move time by hand.
// Seconds on the machine's monotonic clock, for deadlines that must pass in
// real time whatever clock the run loop reads.
double steadySeconds();

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t nanos() const = 0;
    // Wall-clock seconds since the Unix epoch; lesson times are stated in it.
    virtual double wallTime() const = 0;

    double now() const { return static_cast<double>(nanos()) / 1e9; }
};

class SystemClock final : public Clock {
public:
    std::int64_t nanos() const override;
    double wallTime() const override;
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(double wallStart = 1'700'000'000.0)
        : m_wallStart(wallStart)
    {
    }

    std::int64_t nanos() const override { return m_nanos; }
    double wallTime() const override { return m_wallStart + static_cast<double>(m_nanos) / 1e9; }

    void setNanos(std::int64_t nanos) { m_nanos = nanos; }
    void setWallStart(double wallStart) { m_wallStart = wallStart; }

private:
    std::int64_t m_nanos { 0 };
    double m_wallStart { 0 };
};

} // namespace platform
