/*
 * Keeps the service base address in one process-wide string, seeded from the build setting on
 * first use. setBaseUrl replaces it for every later call, and urlForPath concatenates without
 * adding a separator.
 */
#include "services/api/LessonServiceAddress.h"

#include "BuildConfig.h"
#include "platform/foundation/ProcessWide.h"

namespace {

std::string& current()
{
    return platform::processWideSlot("LessonServiceAddress", [] { return std::string(BUILD_LESSON_SERVICE_BASE_URL); });
}

} // namespace

std::string LessonServiceAddress::baseUrl() { return current(); }

void LessonServiceAddress::setBaseUrl(std::string baseUrl) { current() = std::move(baseUrl); }

std::string LessonServiceAddress::urlForPath(std::string_view path) { return current() + std::string(path); }
