#pragma once

#include <spawn.h>

namespace platform {

// What a program this process starts begins with for signals: none blocked
// and every one at its default action. This process blocks its stop signals
// in every thread (StopSignals), which a program started with posix_spawn
// would otherwise inherit and so never end on SIGTERM or Ctrl-C; and one
// this process was started ignoring would stay ignored there too.
class SpawnSignals {
public:
    SpawnSignals();
    ~SpawnSignals();
    SpawnSignals(const SpawnSignals&) = delete;
    SpawnSignals& operator=(const SpawnSignals&) = delete;

    // For posix_spawn(); null (the caller's own signal state) in the unlikely
    // case that the attributes could not be set.
    const posix_spawnattr_t* attributes() const { return m_ready ? &m_attributes : nullptr; }

private:
    posix_spawnattr_t m_attributes;
    bool m_initialised { false };
    bool m_ready { false };
};

} // namespace platform
