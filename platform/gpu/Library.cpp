/*
 * Loads a shader library from a small JSON manifest whose "functions" array names built-in shader
 * functions, and answers lookups by name. fromFile raises GpuError when the file is missing,
 * oversized, unreadable or not a manifest. It only logs and skips entries that are not strings or
 * that name no built-in function. A library may therefore hold fewer functions than its manifest
 * lists, or none at all.
 */
#include "platform/gpu/Library.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/gpu/EngineShaders.h"
#include "platform/gpu/GpuError.h"

#include <fstream>
#include <sstream>

namespace platform::gpu {

namespace {

// A manifest lists a handful of names; anything larger is not one.
constexpr std::uintmax_t kMaxManifestBytes = 64 * 1024;

// Every load failure is raised through here, and the message gives only the file name, not the
// full path.
[[noreturn]] void unreadable(const std::filesystem::path& path, const std::string& why)
{
    throw GpuError(GpuError::Code::LibraryUnreadable, "shader library " + path.filename().string() + ": " + why);
}

} // namespace

std::shared_ptr<Library> Library::fromFile(const std::filesystem::path& path)
{
    std::error_code ec;
    // This check comes first, so a directory or a missing path fails as "not found" before its
    // size is asked for.
    if (!std::filesystem::is_regular_file(path, ec))
        unreadable(path, "not found");
    auto size = std::filesystem::file_size(path, ec);
    // A failure to get the size (ec set) is also reported as "too large".
    if (ec || size > kMaxManifestBytes)
        unreadable(path, "too large");
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A failed open sets failbit on `in`, so it is reported here as "cannot be read".
    if (!in)
        unreadable(path, "cannot be read");
    auto manifest = parseJson(text.str());
    // The manifest must parse, be an object, and hold a "functions" member that is an array;
    // anything else is rejected as a whole.
    if (!manifest || !manifest->is_object() || !manifest->contains("functions") || !(*manifest)["functions"].is_array())
        unreadable(path, "not a library manifest");

    std::vector<std::shared_ptr<const ShaderFunction>> functions;
    for (const auto& entry : (*manifest)["functions"]) {
        if (!entry.is_string()) {
            Log::write("shader library " + path.filename().string() + ": ignoring an entry that is not a name");
            continue;
        }
        auto name = entry.get<std::string>();
        // Names resolve only against the built-in registry. A name listed twice in the manifest is
        // added twice.
        if (auto function = builtInShaderFunction(name))
            functions.push_back(std::move(function));
        else
            Log::write("shader library " + path.filename().string() + ": unknown function " + name);
    }
    return std::make_shared<Library>(std::move(functions));
}

Library::Library(std::vector<std::shared_ptr<const ShaderFunction>> functions)
    : m_functions(std::move(functions))
{
}

std::shared_ptr<const ShaderFunction> Library::newFunction(const std::string& name) const
{
    for (const auto& function : m_functions) {
        // Searches in manifest order, so with duplicate names the first entry wins; an unknown
        // name gives null.
        if (function->name() == name)
            return function;
    }
    return nullptr;
}

std::vector<std::string> Library::functionNames() const
{
    std::vector<std::string> names;
    // Returns names in manifest order, with any duplicates repeated.
    for (const auto& function : m_functions)
        names.push_back(function->name());
    return names;
}

} // namespace platform::gpu
