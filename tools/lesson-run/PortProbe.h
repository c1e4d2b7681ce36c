#pragma once

#include <string>

namespace lessonrun {

// Whether something accepts connections on HOST:PORT now (a name, or an
// IPv4 or IPv6 address); asks for at most a fifth of a second.
bool acceptsConnections(const std::string& host, int port);

} // namespace lessonrun
