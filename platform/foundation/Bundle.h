#pragma once

#include <filesystem>
#include <string>

namespace platform {

// What the program knows about itself: its version and where its resources
// (string tables, images, layouts, the messaging page, the shader manifest) lie.
class Bundle {
public:
    static Bundle& main();

    std::string shortVersion() const;
    const std::filesystem::path& resourcesDirectory() const { return m_resources; }
    void setResourcesDirectory(std::filesystem::path directory) { m_resources = std::move(directory); }

    // "<name>.<type>" in `subdirectory` of the resources, or anywhere below
    // them when no subdirectory is given; empty when there is none.
    std::filesystem::path pathForResource(
        const std::string& name, const std::string& type, const std::string& subdirectory = {}) const;

private:
    Bundle();
    std::filesystem::path m_resources;
};

} // namespace platform
