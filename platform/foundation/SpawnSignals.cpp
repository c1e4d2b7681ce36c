#include "platform/foundation/SpawnSignals.h"

#include "platform/foundation/Log.h"

#include <csignal>

namespace platform {

SpawnSignals::SpawnSignals(const IgnoredAtStart& ignoredAtStart)
{
    m_initialised = ::posix_spawnattr_init(&m_attributes) == 0;
    if (!m_initialised) {
        Log::write("spawn: cannot set a started program's signals; it starts with this program's");
        return;
    }
    sigset_t none;
    sigemptyset(&none);
    // Every signal at its default action (a full set leaves out the C
    // library's own) but those this process was started ignoring: left out,
    // they start as this process has them now, ignored, since nothing here
    // takes one of them over.
    sigset_t toDefault;
    sigfillset(&toDefault);
    for (int number = 1; number < NSIG; ++number) {
        if (number != SIGINT && ignoredAtStart.contains(number))
            sigdelset(&toDefault, number);
    }
    m_ready = ::posix_spawnattr_setsigmask(&m_attributes, &none) == 0
        && ::posix_spawnattr_setsigdefault(&m_attributes, &toDefault) == 0
        && ::posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    if (!m_ready)
        Log::write("spawn: cannot set a started program's signals; it starts with this program's");
}

SpawnSignals::~SpawnSignals()
{
    if (m_initialised)
        ::posix_spawnattr_destroy(&m_attributes);
}

} // namespace platform
