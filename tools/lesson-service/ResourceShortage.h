#pragma once

#include <new>
#include <stdexcept>
#include <system_error>

namespace lessonservice {

// Runs `work`; true when it stopped because memory or threads ran short (an
// allocation refused, a size beyond what can be allocated, a thread or lock
// the system could not give), so that the caller fails only the one thing
// that needed them and goes on. Any other exception passes through.
template <typename Work>
bool ranShortOfResources(Work&& work)
{
    try {
        work();
        return false;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    } catch (const std::system_error&) {
    }
    return true;
}

} // namespace lessonservice
