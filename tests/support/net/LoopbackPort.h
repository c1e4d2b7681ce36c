#pragma once

namespace testsupport {

// A TCP port on 127.0.0.1 that nothing listens on at this moment (0 when
// none could be had), for a server a test starts.
int freeLoopbackPort();

} // namespace testsupport
