#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "services/account/QVAccount.h"
#include "tests/platform/ui/UIFixture.h"

#include <memory>
#include <string>

// A headless application with the local user "7" logged in.
class OneToOneFixture : public UIFixture {
protected:
    static constexpr const char* kOwnID = "7";
    static constexpr const char* kOtherID = "8";

    void SetUp() override
    {
        UIFixture::SetUp();
        QVAccount::saveUserID(std::string(kOwnID));
    }

    // `view`'s frame in `ancestor`'s coordinates, after layout.
    static platform::Rect frameIn(const platform::View& view, const platform::View& ancestor)
    {
        return view.convertRectToView(view.bounds(), &ancestor);
    }

    static std::string imageName(const std::shared_ptr<platform::Image>& image)
    {
        return image ? image->name() : std::string("<none>");
    }

    // The top right corner of a window in screen coordinates.
    static platform::Point topRight(const platform::Window& window)
    {
        return { window.frame().maxX(), window.frame().maxY() };
    }
};
