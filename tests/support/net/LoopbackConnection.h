#pragma once

#include <string>

namespace testsupport {

// A blocking TCP connection to 127.0.0.1:`port` from the loopback address
// `source` (any of 127.0.0.0/8, so that a test can play many callers), or -1.
// Its reads give up after 30 s, which bounds a hang only. The caller closes it.
int connectFromLoopbackAddress(const std::string& source, int port);

// A POST of `body` (JSON) to /api/`path` on 127.0.0.1:`port` from the
// loopback address `source`, on a connection of its own: the answer's body,
// or "" when none came.
std::string postFromLoopbackAddress(const std::string& source, int port, const std::string& path, const std::string& body);

} // namespace testsupport
