#pragma once

#include "platform/foundation/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::gpu {
class Texture;
} // namespace platform::gpu

// A texture registered with a canvas under an id; brushes stamp it and
// chartlets show it. Two registered textures are equal when their ids are.
class KPTexture {
public:
    KPTexture(std::string id, std::shared_ptr<platform::gpu::Texture> texture);

    const std::string& id() const { return m_id; }
    const std::shared_ptr<platform::gpu::Texture>& texture() const { return m_texture; }
    // In points: the pixel size divided by the main screen's backing scale,
    // computed on first read unless set before.
    platform::Size size();
    void setSize(platform::Size size) { m_size = size; }

    bool operator==(const KPTexture& other) const { return m_id == other.m_id; }

private:
    std::string m_id;
    std::shared_ptr<platform::gpu::Texture> m_texture;
    std::optional<platform::Size> m_size;
};

template<>
struct std::hash<KPTexture> {
    std::size_t operator()(const KPTexture& texture) const { return std::hash<std::string>()(texture.id()); }
};

// Writes zeros over the whole of level 0 of a texture.
void zeroFill(platform::gpu::Texture& texture);
