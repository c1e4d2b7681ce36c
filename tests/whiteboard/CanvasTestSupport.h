#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/gpu/Texture.h"
#include "platform/ui/Image.h"
#include "platform/ui/WindowRenderer.h"
#include "tests/platform/ui/UIFixture.h"
#include "whiteboard/Brush/Canvas.h"
#include "whiteboard/Brush/LineStrip.h"
#include "whiteboard/MetalBase/RenderTarget.h"

#include <memory>
#include <string>

namespace canvastest {

// A colour as the screen target stores it (premultiplied BGRA word) and as a
// window's PNG shows it (0xAARRGGBB, straight alpha), for opaque colours.
struct Opaque {
    int red;
    int green;
    int blue;

    platform::Color color() const { return platform::Color::rgb255(red, green, blue); }
    std::uint32_t word() const
    {
        return platform::gpu::Texture::packBGRA(static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(green),
            static_cast<std::uint8_t>(red), 255);
    }
    std::uint32_t argb() const
    {
        return 0xFF000000u | static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(green) << 8
            | static_cast<std::uint32_t>(blue);
    }
};

// A segment of `size` points, stamped every point.
inline KPLine segment(platform::Point begin, platform::Point end, double size = 10)
{
    KPLine line;
    line.begin = begin;
    line.end = end;
    line.pointSize = size;
    line.pointStep = 1;
    return line;
}

// A 200 x 150 canvas filling a borderless window on a screen of backing
// scale 1, driven with the mouse. Points are given in drawing coordinates
// (origin at the canvas's top-left), as strokes are stored.
class CanvasFixture : public UIFixture {
protected:
    static constexpr double kWidth = 200;
    static constexpr double kHeight = 150;

    void SetUp() override
    {
        UIFixture::SetUp();
        ui().setScreens({ { 0, 0, 1440, 900 } }, 1);
        window = makeWindow({ 100, 100, kWidth, kHeight }, platform::WindowStyle::Borderless);
        canvas = platform::create<Canvas>(platform::Rect { 0, 0, kWidth, kHeight });
        window->contentView()->addSubview(canvas);
        ui().settle();
        notifications = 0;
        platform::NotificationCenter::defaultCenter().addObserver(this, Canvas::WhiteboardNotification,
            [this](const platform::Notification& note) {
                EXPECT_EQ(note.sender, nullptr);
                EXPECT_FALSE(note.hasInfo);
                ++notifications;
            });
    }
    void TearDown() override
    {
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        canvas.reset();
        window.reset();
        UIFixture::TearDown();
    }

    platform::Point onScreen(platform::Point drawing)
    {
        return ui().screenPoint(*canvas, platform::Point { drawing.x, kHeight - drawing.y });
    }
    void drag(platform::Point from, platform::Point to, int steps = 8) { ui().drag(onScreen(from), onScreen(to), steps); }
    void click(platform::Point at) { ui().click(onScreen(at)); }
    void moveTo(platform::Point at) { ui().moveTo(onScreen(at)); }
    void nextFrame() { advance(1.0 / 60); }

    // What the screen target holds at a point of the canvas.
    std::uint32_t targetPixel(platform::Point at) const
    {
        return canvas->screenTarget()->texture()->pixel(static_cast<std::size_t>(at.x), static_cast<std::size_t>(at.y));
    }
    // The window as a PNG, read back.
    std::shared_ptr<platform::Image> windowPicture()
    {
        auto path = tempDir() / "window.png";
        EXPECT_TRUE(platform::renderWindowToPng(*window, path, 1));
        return platform::Image::fromFile(path);
    }
    std::size_t elementCount() const { return canvas->data()->elements().size(); }
    std::shared_ptr<LineStrip> strip(std::size_t position) const
    {
        return std::dynamic_pointer_cast<LineStrip>(canvas->data()->elements().at(position));
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<Canvas> canvas;
    int notifications { 0 };
};

} // namespace canvastest
