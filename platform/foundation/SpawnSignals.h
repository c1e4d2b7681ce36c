#pragma once

#include "platform/foundation/IgnoredAtStart.h"

#include <spawn.h>

namespace platform {

// What a program this process starts begins with for signals: none blocked,
// those this process was started ignoring still ignored (the shell's
// convention: nohup's SIGHUP holds for the whole tree), and every other at
// its default action. This process blocks its stop signals in every thread
// (StopSignals), which a program started with posix_spawn would otherwise
// inherit and so never end on SIGTERM or Ctrl-C; and one it ignores for its
// own reasons would stay ignored there too. SIGINT starts at its default
// whatever this process was started with, as this process takes Ctrl-C back
// for itself (see StopSignals).
class SpawnSignals {
public:
    explicit SpawnSignals(const IgnoredAtStart& ignoredAtStart = IgnoredAtStart::ofThisProcess());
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
