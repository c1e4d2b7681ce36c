#pragma once

#include <memory>

namespace platform::gpu {

class DrawableSurface;
class Texture;

// One frame's image of a surface: draw into its texture, then present it
// (directly or through a command buffer) to make it what the surface shows.
class Drawable {
public:
    Drawable(std::shared_ptr<Texture> texture, std::weak_ptr<DrawableSurface> surface);

    const std::shared_ptr<Texture>& texture() const { return m_texture; }
    // Shows the texture on the surface; a drawable is presented once at most.
    void present();
    bool isPresented() const { return m_presented; }

private:
    std::shared_ptr<Texture> m_texture;
    std::weak_ptr<DrawableSurface> m_surface;
    bool m_presented { false };
};

} // namespace platform::gpu
