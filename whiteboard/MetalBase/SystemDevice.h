#pragma once

#include <memory>

namespace platform::gpu {
class Device;
class Library;
} // namespace platform::gpu

// The process's drawing device, made on first use and kept for the life of
// the process.
std::shared_ptr<platform::gpu::Device> systemDevice();

// The engine's shader library: the resource "default" of type "metallib"
// loaded by `device`. None when the resource is missing or unreadable (the
// reason goes to the log), so that drawing does nothing instead of failing.
std::shared_ptr<platform::gpu::Library> loadShaderLibrary(const std::shared_ptr<platform::gpu::Device>& device);
