#pragma once

#include "platform/foundation/Color.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

#include <string>

// What a button shows, for comparing in tests: its image's name, its title
// and the title's colour.
struct ButtonLook {
    std::string image;
    std::string title;
    platform::Color color;

    bool operator==(const ButtonLook&) const = default;

    static ButtonLook of(const platform::Button& button)
    {
        auto title = button.attributedTitle();
        return { button.image() ? button.image()->name() : std::string(), title.string(),
            title.empty() ? platform::Color {} : title.attributesAt(0).effectiveColor() };
    }
};

inline std::ostream& operator<<(std::ostream& os, const ButtonLook& look)
{
    return os << "{" << look.image << ", \"" << look.title << "\", " << look.color << "}";
}
