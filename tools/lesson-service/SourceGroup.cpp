/*
 * Maps an address to a grouping key: text that is not IPv6 stays unchanged, an IPv4-mapped address
 * becomes dotted IPv4, and any other IPv6 address becomes its /64.
 */
#include "tools/lesson-service/SourceGroup.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace lessonservice {

std::string sourceGroupOf(std::string_view address)
{
    std::string text(address);
    in6_addr ip6 {};
    if (::inet_pton(AF_INET6, text.c_str(), &ip6) != 1)
        return text;
    char shown[INET6_ADDRSTRLEN] {};
    if (IN6_IS_ADDR_V4MAPPED(&ip6)) {
        ::inet_ntop(AF_INET, &ip6.s6_addr[12], shown, sizeof(shown));
        return shown;
    }
    // For example, 2001:db8:1:2:aa::5 becomes 2001:db8:1:2::/64.
    std::memset(&ip6.s6_addr[8], 0, 8);
    ::inet_ntop(AF_INET6, &ip6, shown, sizeof(shown));
    return std::string(shown) + "/64";
}

} // namespace lessonservice
