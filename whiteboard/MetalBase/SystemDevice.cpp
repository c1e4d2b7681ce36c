/*
 * Hands out one shared drawing device and loads the shader library from the main bundle. A missing
 * resource or a GpuError becomes a logged null result.
 */
#include "whiteboard/MetalBase/SystemDevice.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/GpuError.h"
#include "platform/gpu/Library.h"

std::shared_ptr<platform::gpu::Device> systemDevice()
{
    // The function-local static is initialised once; a null device from create stays null for the
    // life of the process.
    static const std::shared_ptr<platform::gpu::Device> device = platform::gpu::Device::create();
    return device;
}

std::shared_ptr<platform::gpu::Library> loadShaderLibrary(const std::shared_ptr<platform::gpu::Device>& device)
{
    if (!device)
        return nullptr;
    auto path = platform::Bundle::main().pathForResource("default", "metallib");
    if (path.empty()) {
        platform::Log::write("whiteboard: the shader library \"default\" is missing");
        return nullptr;
    }
    // Only GpuError is caught; any other exception reaches the caller.
    try {
        return device->newLibrary(path);
    } catch (const platform::gpu::GpuError& error) {
        platform::Log::write(std::string("whiteboard: ") + error.what());
        return nullptr;
    }
}
