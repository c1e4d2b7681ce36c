#pragma once

#include "rooms/common/PlainToggleButton.h"

#include <memory>
#include <string>

// The plain push button of the classroom strip's page arrows: no hover
// highlight and the two owner flags of every room's plain buttons.
class YBCustomButton : public PlainToggleButton {
public:
    explicit YBCustomButton(platform::Rect frame = {});
    // The titled-button constructor: title, image and action in one call.
    static std::shared_ptr<YBCustomButton> buttonWithTitle(
        const std::string& title, std::shared_ptr<platform::Image> image, platform::Action action);
    std::string className() const override { return "YBCustomButton"; }
};
