#include "platform/foundation/LoadableModule.h"

#include "platform/foundation/Log.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <system_error>

namespace platform {

namespace {

// Never destroyed: a worker may still look a module up (the sound server's,
// at the client's start) while the process exits.
struct Modules {
    std::mutex mutex;
    std::optional<std::filesystem::path> folderOverride;
    // Handles by full path: a failed load is not remembered, so a module put
    // in place later is found at the next ask.
    std::map<std::filesystem::path, void*> loaded;
};

Modules& modules()
{
    static auto* made = new Modules;
    return *made;
}

std::filesystem::path programFolder()
{
    std::error_code error;
    auto program = std::filesystem::canonical("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

} // namespace

std::filesystem::path LoadableModule::folder()
{
    auto& shared = modules();
    std::lock_guard lock(shared.mutex);
    return shared.folderOverride ? *shared.folderOverride : programFolder();
}

void LoadableModule::setFolderForTesting(std::optional<std::filesystem::path> folder)
{
    auto& shared = modules();
    std::lock_guard lock(shared.mutex);
    shared.folderOverride = std::move(folder);
}

LoadableModule::Lookup LoadableModule::find(const std::string& fileName, const char* symbol)
{
    auto path = folder() / fileName;
    auto& shared = modules();
    std::lock_guard lock(shared.mutex);
    auto& loaded = shared.loaded;
    Lookup lookup;
    void* handle = nullptr;
    if (auto it = loaded.find(path); it != loaded.end()) {
        handle = it->second;
    } else {
        // Bound at once, so that a module out of step with the program fails
        // here rather than at its first call.
        handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = ::dlerror();
            // The loader's words name the file and what is wrong with it.
            lookup.error = why ? why : path.string() + ": cannot be loaded";
            Log::write("module: cannot load " + path.filename().string() + ": " + lookup.error);
            return lookup;
        }
        loaded.emplace(path, handle);
    }
    ::dlerror();
    lookup.address = ::dlsym(handle, symbol);
    if (!lookup.address) {
        lookup.error = path.string() + ": has no " + symbol + " (a module of another build of the program)";
        Log::write("module: " + lookup.error);
    }
    return lookup;
}

} // namespace platform
