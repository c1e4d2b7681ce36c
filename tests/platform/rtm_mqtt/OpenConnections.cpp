/*
 * Counts TCP connections whose remote port is `port` by reading the kernel's IPv4 and IPv6 socket
 * tables under /proc/net. Each table's header line is skipped, and only rows in state 01 or 08
 * whose remote address ends in the port are counted.
 */
#include "tests/platform/rtm_mqtt/OpenConnections.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace mqtttest {

int openConnectionsTo(int port)
{
    int open = 0;
    char remotePort[8];
    // The tables write the port as four upper-case hex digits after a colon; for example, port
    // 1883 becomes ":075B". Eight bytes hold the colon, four digits and the terminator.
    std::snprintf(remotePort, sizeof remotePort, ":%04X", port);
    // A table that cannot be opened reads no lines and adds nothing.
    for (const char* table : { "/proc/net/tcp", "/proc/net/tcp6" }) {
        std::ifstream file(table);
        std::string line;
        std::getline(file, line);
        while (std::getline(file, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            // Only the remote column is matched, so sockets that merely use `port` locally are not
            // counted.
            if ((state == "01" || state == "08") && remote.size() > 5 && remote.ends_with(remotePort))
                ++open;
        }
    }
    return open;
}

} // namespace mqtttest
