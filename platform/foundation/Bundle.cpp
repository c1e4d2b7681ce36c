/*
 * Finds the resource directory once, when main() first builds the bundle. The
 * PROJECT_RESOURCES_DIR variable wins, then an installed layout next to the executable, then the
 * build's resource directory. Resource lookups resolve plain names below that directory.
 */
#include "platform/foundation/Bundle.h"

#include "BuildConfig.h"

#include <cstdlib>

namespace platform {

namespace {

std::filesystem::path locateResources()
{
    if (const char* env = std::getenv("PROJECT_RESOURCES_DIR"); env && *env)
        return env;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        auto installed = exe.parent_path().parent_path() / "share" / "lesson-client" / "resources";
        if (std::filesystem::is_directory(installed, ec))
            return installed;
    }
    return BUILD_RESOURCES_DIR;
}

bool isPlainName(const std::string& text)
{
    // Rejects empty names, any slash, and "." or "..", so a name cannot reach outside the
    // resources.
    return !text.empty() && text.find('/') == std::string::npos && text != "." && text != "..";
}

} // namespace

Bundle& Bundle::main()
{
    static Bundle* bundle = new Bundle;
    return *bundle;
}

Bundle::Bundle()
    : m_resources(locateResources())
{
}

std::string Bundle::shortVersion() const { return BUILD_SHORT_VERSION; }

std::filesystem::path Bundle::pathForResource(
    const std::string& name, const std::string& type, const std::string& subdirectory) const
{
    // Resource names are looked up, never used as paths.
    if (!isPlainName(name) || (!type.empty() && !isPlainName(type)))
        return {};
    std::string file = type.empty() ? name : name + "." + type;
    std::error_code ec;
    if (!subdirectory.empty()) {
        // With a subdirectory, only that directory is checked and nothing is searched.
        auto candidate = m_resources / subdirectory / file;
        return std::filesystem::is_regular_file(candidate, ec) ? candidate : std::filesystem::path {};
    }
    auto direct = m_resources / file;
    if (std::filesystem::is_regular_file(direct, ec))
        return direct;
    // The search ends on any error and returns the first match in the directory walk's order.
    for (auto it = std::filesystem::recursive_directory_iterator(m_resources, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().filename() == file)
            return it->path();
    }
    return {};
}

} // namespace platform
