#include "services/api/LessonServiceAddress.h"

#include "BuildConfig.h"
#include "platform/foundation/ProcessState.h"

namespace {

std::string& current()
{
    static auto* address = [] {
        platform::ProcessState::registerReset("LessonServiceAddress", [] { current() = BUILD_LESSON_SERVICE_BASE_URL; });
        return new std::string(BUILD_LESSON_SERVICE_BASE_URL);
    }();
    return *address;
}

} // namespace

std::string LessonServiceAddress::baseUrl() { return current(); }

void LessonServiceAddress::setBaseUrl(std::string baseUrl) { current() = std::move(baseUrl); }

std::string LessonServiceAddress::urlForPath(std::string_view path) { return current() + std::string(path); }
