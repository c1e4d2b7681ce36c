#include "platform/foundation/LoadableModule.h"

#include "platform/foundation/Log.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

namespace platform {

namespace {

std::filesystem::path programFolder()
{
    std::error_code error;
    auto program = std::filesystem::canonical("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

} // namespace

void* LoadableModule::symbol(const std::string& fileName, const char* symbol)
{
    static std::mutex mutex;
    static std::map<std::string, void*> loaded;
    std::lock_guard lock(mutex);
    void*& handle = loaded[fileName];
    if (!handle) {
        auto path = programFolder() / fileName;
        // Bound at once, so that a module out of step with the program fails
        // here rather than at its first call.
        handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = ::dlerror();
            Log::write("module: cannot load " + path.string() + ": " + (why ? why : "unknown error"));
            loaded.erase(fileName);
            return nullptr;
        }
    }
    void* address = ::dlsym(handle, symbol);
    if (!address)
        Log::write("module: " + fileName + " has no " + symbol);
    return address;
}

} // namespace platform
