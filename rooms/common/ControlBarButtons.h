#pragma once

#include "platform/foundation/Color.h"
#include "platform/ui/Object.h"
#include "rooms/common/ControlBarColors.h"

#include <memory>
#include <string>

class ZRBaseButton;

// The kinds of button the control bars are made of, made the same way in
// every bar, and the one way a bar changes a button's picture and words.
namespace ControlBarButtons {

// Image above a grey title, 11-point medium font, no border.
std::shared_ptr<ZRBaseButton> titled(const std::string& title, const std::string& imageName, platform::Action action);
// The small arrow beside a button that opens its device menu: image only.
std::shared_ptr<ZRBaseButton> menuArrow(platform::Action action);
// The red finish button: title only, 15-point medium font.
std::shared_ptr<ZRBaseButton> finish(const std::string& title, platform::Action action);
// The class clock: the title in 13-point regular grey with the status dot to
// its right.
std::shared_ptr<ZRBaseButton> clock(const std::string& title, platform::Action action);

// Sets the image first, then the whole title in `color`.
void showImageAndTitle(ZRBaseButton& button, const std::string& imageName, const std::string& title,
    const platform::Color& color = ControlBarColors::title());

} // namespace ControlBarButtons
