#pragma once

#include "platform/gpu/ShaderFunction.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform::gpu {

// A shader library: the functions that a library file offers. The file is a
// small JSON manifest, {"functions": ["vertex_point_func", ...]}, naming
// which of the device's built-in functions (EngineShaders.h) the library
// holds. A name the device does not know is reported in the log and left out.
class Library {
public:
    // Reads a library file; raises GpuError (LibraryUnreadable) when the file
    // is missing, not a regular file, too large or not a manifest.
    static std::shared_ptr<Library> fromFile(const std::filesystem::path& path);

    explicit Library(std::vector<std::shared_ptr<const ShaderFunction>> functions);

    // The function of that name, or none when the library has no such function.
    std::shared_ptr<const ShaderFunction> newFunction(const std::string& name) const;
    std::vector<std::string> functionNames() const;

private:
    std::vector<std::shared_ptr<const ShaderFunction>> m_functions;
};

} // namespace platform::gpu
