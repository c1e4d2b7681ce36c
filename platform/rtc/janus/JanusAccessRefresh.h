#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/rtc/janus/SfuAddress.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

// Renews the media server credentials of a stay ahead of their end, so that
// a lesson outlives its tokens: once started with the time left on the
// token, it asks the renewal a while before the end (half the lifetime, at
// most a minute) and hands the fresh address to `adopt`, then
// counts down the fresh token the same way. A renewal that fails is asked
// again after a short pause while the token still holds. Main thread only;
// destroying it or stop() ends the counting, and a renewal still on its way
// is then dropped.
class JanusAccessRefresh : public std::enable_shared_from_this<JanusAccessRefresh> {
public:
    using Renewal = std::function<void(std::function<void(std::optional<SfuAddress>)> done)>;
    using Adopt = std::function<void(const SfuAddress& fresh)>;

    static constexpr double kLongestLead = 60;
    static constexpr double kRetryInterval = 2;

    JanusAccessRefresh(Renewal renewal, Adopt adopt);

    // Counts down a token that ends `secondsLeft` from now; nothing is
    // renewed for a token whose end is not known (0 or less).
    void start(double secondsLeft);
    void stop();
    bool isCounting() const { return m_timer != nullptr; }

    // How long before the end of a token of `lifetime` seconds it is renewed.
    static double leadTime(double lifetime);

private:
    void renew();
    void scheduleIn(double seconds, void (JanusAccessRefresh::*step)());
    double now() const;

    Renewal m_renewal;
    Adopt m_adopt;
    std::shared_ptr<Timer> m_timer;
    double m_endsAt { 0 }; // run-loop seconds
    std::uint64_t m_generation { 0 };
};

} // namespace platform
