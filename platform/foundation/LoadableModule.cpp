#include "platform/foundation/LoadableModule.h"

#include "platform/foundation/Log.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <system_error>

namespace platform {

namespace {

std::mutex& modulesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::optional<std::filesystem::path>& folderOverride()
{
    static std::optional<std::filesystem::path> folder;
    return folder;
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
    std::lock_guard lock(modulesMutex());
    return folderOverride() ? *folderOverride() : programFolder();
}

void LoadableModule::setFolderForTesting(std::optional<std::filesystem::path> folder)
{
    std::lock_guard lock(modulesMutex());
    folderOverride() = std::move(folder);
}

LoadableModule::Lookup LoadableModule::find(const std::string& fileName, const char* symbol)
{
    auto path = folder() / fileName;
    std::lock_guard lock(modulesMutex());
    // Handles by full path: a failed load is not remembered, so a module put
    // in place later is found at the next ask.
    static std::map<std::filesystem::path, void*> loaded;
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
