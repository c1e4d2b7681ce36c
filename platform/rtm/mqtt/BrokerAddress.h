#pragma once

#include <string>

namespace platform {

// Where the message broker of the networked messaging service listens.
struct BrokerAddress {
    std::string host;
    int port { 1883 };
};

} // namespace platform
