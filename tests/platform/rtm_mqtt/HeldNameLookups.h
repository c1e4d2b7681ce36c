#pragma once

#include <string>

namespace mqtttest {

// Holds this process's look-ups of one host name, as a name server that never
// answers would: whatever thread asks for the name (libmosquitto's own
// getaddrinfo among them) waits until release(), or at most `longestSeconds`,
// and then hears that the name could not be resolved. Other names resolve as
// usual. It works on the test program's own getaddrinfo, which stands in
// front of the C library's, so it does not depend on the machine's name
// servers. One at a time.
class HeldNameLookups {
public:
    explicit HeldNameLookups(std::string hostName, double longestSeconds = 30);
    // Releases what still waits.
    ~HeldNameLookups();
    HeldNameLookups(const HeldNameLookups&) = delete;
    HeldNameLookups& operator=(const HeldNameLookups&) = delete;

    // Look-ups waiting now.
    int waiting() const;
    // Look-ups that waited their longest hold out: none, as long as whoever
    // asked went on while the name was held. Each one also says so on the
    // standard error ("held to the end"), for a test that reads a child's.
    int heldToTheEnd() const;
    // Lets every waiting and later look-up of the name fail at once.
    void release();
};

} // namespace mqtttest
