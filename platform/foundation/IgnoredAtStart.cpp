#include "platform/foundation/IgnoredAtStart.h"

namespace platform {

IgnoredAtStart::IgnoredAtStart(const std::vector<int>& signals)
    : IgnoredAtStart()
{
    for (int number : signals)
        sigaddset(&m_signals, number);
}

IgnoredAtStart IgnoredAtStart::readFromProcess()
{
    IgnoredAtStart ignored;
    for (int number = 1; number < NSIG; ++number) {
        struct sigaction current {};
        // The C library's own real-time signals answer EINVAL; none of them is ignored.
        if (::sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            sigaddset(&ignored.m_signals, number);
    }
    return ignored;
}

const IgnoredAtStart& IgnoredAtStart::ofThisProcess()
{
    static const IgnoredAtStart recorded = readFromProcess();
    return recorded;
}

namespace {

// Read as the program is loaded, before its main (and so before anything of
// it sets a disposition), whoever asks first and whenever.
[[maybe_unused]] const IgnoredAtStart& ignoredAtStartReadOnLoad = IgnoredAtStart::ofThisProcess();

} // namespace

} // namespace platform
