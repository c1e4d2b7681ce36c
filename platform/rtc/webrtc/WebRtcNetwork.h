#pragma once

#include <string>
#include <vector>

namespace platform {

// Where the media peers look for ICE candidates. By default every local
// interface; a test (or a machine that must keep media on one network)
// names the addresses to use, for example {"127.0.0.1"} to keep media on
// loopback. Read when a peer is made; usable from any thread.
class WebRtcNetwork {
public:
    static void setLocalAddresses(std::vector<std::string> addresses);
    static std::vector<std::string> localAddresses();
};

} // namespace platform
