#pragma once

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

} // namespace platform
