#pragma once

#include <string>

namespace platform {
class Button;
struct Color;
} // namespace platform

// Sets the button's title to `title` in `color`, centred, keeping the font
// of its current title.
void setButtonTitleColor(platform::Button& button, const std::string& title, const platform::Color& color);
