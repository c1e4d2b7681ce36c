#pragma once

#include <string>

namespace platform {

// Where the message broker of the networked messaging service listens.
struct BrokerAddress {
    std::string host;
    int port { 1883 };
    // Over TLS, the broker verified against the trusted authority (TrustedAuthority.h).
    bool tls { false };
};

} // namespace platform
