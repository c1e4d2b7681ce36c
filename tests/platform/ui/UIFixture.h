#pragma once

#include "platform/ui/Application.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/support/ProcessFixture.h"

#include <memory>
#include <optional>

// A fresh headless application per test with a driver to operate it.
class UIFixture : public testsupport::ProcessFixture {
protected:
    void SetUp() override
    {
        ProcessFixture::SetUp();
        driver.emplace();
        platform::Application::shared().finishLaunching();
    }
    void TearDown() override
    {
        driver.reset();
        ProcessFixture::TearDown();
    }

    // A visible titled window whose content is `contentRect`.
    std::shared_ptr<platform::Window> makeWindow(platform::Rect contentRect = { 100, 100, 400, 300 },
        unsigned style = platform::WindowStyle::Titled | platform::WindowStyle::Closable)
    {
        auto window = platform::create<platform::Window>(contentRect, style);
        window->makeKeyAndOrderFront();
        return window;
    }

    platform::UIDriver& ui() { return *driver; }

    std::optional<platform::UIDriver> driver;
};

// A view with a fixed flipping, for geometry tests.
inline std::shared_ptr<platform::View> makeView(platform::Rect frame, bool flipped = false)
{
    auto view = platform::create<platform::View>(frame);
    view->setFlipped(flipped);
    return view;
}
