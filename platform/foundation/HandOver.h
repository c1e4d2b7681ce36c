#pragma once

// Marks where a thread hands an object to another through a library that
// orders the hand-over in a way ThreadSanitizer cannot see (GLib's main
// loops and GStreamer's threads synchronise on futexes of their own), so
// that its reports stay about the project's own races. handingOver before
// the object goes to the library, handedOver where the other thread takes
// it; outside a ThreadSanitizer build both are nothing.
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace platform {

inline void handingOver([[maybe_unused]] const void* object)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(object));
#endif
}

inline void handedOver([[maybe_unused]] const void* object)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(object));
#endif
}

} // namespace platform
