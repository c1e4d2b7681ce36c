/*
 * Changes one environment variable for the object's lifetime, recording whether it was set and to
 * what, and restores that in the destructor, removing the variable when it was absent before.
 */
#include "tests/support/process/ScopedEnvironment.h"

#include <cstdlib>

namespace testsupport {

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : m_name(std::move(name))
{
    if (const char* before = std::getenv(m_name.c_str()))
        m_before = before;
    if (value)
        ::setenv(m_name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (m_before)
        ::setenv(m_name.c_str(), m_before->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

} // namespace testsupport
