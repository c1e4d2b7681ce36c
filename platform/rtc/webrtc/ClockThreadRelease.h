#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

typedef struct _GstObject GstObject;

namespace platform {

// Drops the last references of a stopped media pipeline on the media
// framework's system clock thread.
//
// A secure transport's handshake timers hold its connection on that thread
// and let it go there when they fire, possibly long after the pipeline
// stopped. The connection's signal handlers belong to the pipeline's
// transport elements; with this GLib, one thread finalising those elements
// while the clock thread finalises the connection corrupts the handlers'
// closures and crashes. Released on the clock thread too, the two can only
// happen one after the other.
//
// Takes over one reference of each object; the objects must be in the NULL
// state already.
void releaseOnClockThread(std::vector<GstObject*> objects);

// Waits until every release handed to the clock thread so far has run, or
// `deadline` passes; answers how many have not. For the process's exit:
// finalising a secure transport still uses the TLS library.
std::size_t waitForClockThreadReleases(std::chrono::steady_clock::time_point deadline);

} // namespace platform
