/*
 * Admits a publish by the arrival gate, counting each refusal against its user.
 */
#include "tools/broker-limits/PublishLimits.h"

namespace brokerlimits {

bool PublishLimits::admit(std::string_view user, std::size_t bytes, double now)
{
    if (m_gate.admitFrom(user, bytes, now))
        return true;
    m_report.count(user);
    return false;
}

} // namespace brokerlimits
