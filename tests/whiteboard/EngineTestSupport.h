/*
 * Supplies a minimal EngineCanvas whose device and screen target are fixed at construction, and
 * whose brush and texture table are set by the engine or the test. Also provides an element that
 * only counts renders, and helpers that set the headless screen scale, copy a texture's bytes and
 * build KPLine values.
 */
#pragma once

#include "platform/gpu/Device.h"
#include "platform/gpu/Texture.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowSystem.h"
#include "tests/support/ProcessFixture.h"
#include "whiteboard/Brush/Brush.h"
#include "whiteboard/Brush/CanvasElement.h"
#include "whiteboard/Brush/EngineCanvas.h"
#include "whiteboard/MetalBase/KPTexture.h"
#include "whiteboard/MetalBase/RenderTarget.h"
#include "whiteboard/MetalBase/SystemDevice.h"

#include <map>
#include <memory>
#include <vector>

namespace enginetest {

// The canvas as the engine's lower parts see it: the system device, a screen
// target of a given pixel size, registered textures and a current brush.
class TestCanvas : public EngineCanvas {
public:
    // The screen target is created once, on the same device and in BGRA8Unorm, matching
    // colorPixelFormat.
    explicit TestCanvas(platform::Size pixels, std::shared_ptr<platform::gpu::Device> device = systemDevice())
        : m_device(device)
        , m_screen(std::make_shared<RenderTarget>(pixels, platform::gpu::PixelFormat::BGRA8Unorm, device))
    {
    }

    std::shared_ptr<platform::gpu::Device> device() const override { return m_device; }
    platform::gpu::PixelFormat colorPixelFormat() const override { return platform::gpu::PixelFormat::BGRA8Unorm; }
    std::shared_ptr<RenderTarget> screenTarget() const override { return m_screen; }
    void setCurrentBrush(std::shared_ptr<Brush> brush) override { currentBrush = std::move(brush); }
    // Looks up the test-filled table; an unknown id yields null and adds no entry.
    std::shared_ptr<KPTexture> textureWithID(const std::string& id) const override
    {
        auto it = textures.find(id);
        return it == textures.end() ? nullptr : it->second;
    }

    // Public so tests can see which brush was made current.
    std::shared_ptr<Brush> currentBrush;
    std::map<std::string, std::shared_ptr<KPTexture>> textures;

private:
    std::shared_ptr<platform::gpu::Device> m_device;
    std::shared_ptr<RenderTarget> m_screen;
};

// An element that only counts how often it is drawn.
class TestElement : public CanvasElement {
public:
    std::int64_t index() const override { return m_index; }
    void setIndex(std::int64_t index) override { m_index = index; }
    // Ignores the target and only counts calls.
    void renderOn(const std::shared_ptr<RenderTarget>&) override { ++renders; }
    int renders { 0 };

private:
    std::int64_t m_index { 0 };
};

// One headless screen with this backing scale factor.
inline void setBackingScale(double factor)
{
    // Replaces all screens with one 1440 x 900 screen at the given scale.
    platform::Application::shared().headless()->setScreens({ { 0, 0, 1440, 900 } }, factor);
}

inline std::vector<std::uint8_t> bytesOf(const platform::gpu::Texture& texture)
{
    // Assumes tightly packed 4-byte pixels: an 8 x 8 texture yields 256 bytes.
    return { texture.bytes(), texture.bytes() + texture.width() * texture.height() * 4 };
}

// Unlike canvastest::segment, defaults to size 4 and lets the stamp step be set.
inline KPLine line(platform::Point begin, platform::Point end, double size = 4, double step = 1)
{
    KPLine l;
    l.begin = begin;
    l.end = end;
    l.pointSize = size;
    l.pointStep = step;
    return l;
}

} // namespace enginetest
