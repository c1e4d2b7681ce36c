/*
 * Builds KPError values: the constructor sets the case and a fixed description naming the domain
 * and the case's number, and the named factories add the file name or location that some cases
 * carry.
 */
#include "whiteboard/Brush/KPError.h"

KPError::KPError(Case errorCase)
    : m_case(errorCase)
    , m_description(std::string("The operation couldn't be completed. (") + kDomain + " error "
          + std::to_string(static_cast<std::int32_t>(errorCase)) + ".)")
{
}

KPError KPError::fileNotExists(std::string fileName)
{
    KPError error(Case::fileNotExists);
    error.m_fileName = std::move(fileName);
    return error;
}

KPError KPError::directoryNotEmpty(std::filesystem::path location)
{
    KPError error(Case::directoryNotEmpty);
    error.m_location = std::move(location);
    return error;
}

KPError KPError::fileDamaged() { return KPError(Case::fileDamaged); }

KPError KPError::simulatorUnsupported() { return KPError(Case::simulatorUnsupported); }
