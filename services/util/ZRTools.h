#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Json.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Button;
struct Color;
class Screen;
class View;
}

// Small helpers the rooms, the control bars and the login window share.
class ZRTools {
public:
    // How long the lesson has run at `accessTime` (seconds; negative before
    // the start). Both texts are read by their leading decimal number.
    static double computationsClassTimeDifference(const std::optional<std::string>& startTime,
        const std::optional<std::string>& accessTime);

    // The JSON object in `text`; nothing for no text or text that is not a
    // JSON object (logged).
    static std::optional<platform::Json> dictionaryWithJsonString(const std::optional<std::string>& text);

    // A size with the remote's aspect ratio that keeps the local size's
    // shorter side; the local size when the two are equal or the remote
    // size has no area.
    static platform::Size calculateRemoteCanvasSize(platform::Size remote, platform::Size local);

    // Asks a question in a sheet on `view`'s window (a panel of its own when
    // the view is in no window): `title` as the message, `message` below it,
    // a confirm button and, when `buttonCancel` is given, a cancel button.
    // The confirm button calls `onOk`; any other answer calls `onCancel`.
    static void alertMsg(const std::string& message, const std::string& title, const std::string& buttonOk,
        const std::shared_ptr<platform::View>& view, const std::optional<std::string>& buttonCancel,
        std::function<void()> onOk, std::function<void()> onCancel);

    // Gives `button` the title `title` in `color`, centred, keeping the font
    // of its current title.
    static void setButtonTitleColor(platform::Button& button, const std::string& title, const platform::Color& color);

    // The first screen of the system's list (the one with the menu bar).
    static std::shared_ptr<platform::Screen> getFirstScreen();
    // The first screen whose left edge is not right of the point where the
    // share was asked for (the classroom state's atScreenPointForShareBtn),
    // else the first screen; none without screens.
    static std::shared_ptr<platform::Screen> getCurrentWindowOnScreen();
    // That screen's frame; the zero rectangle without screens.
    static platform::Rect getCurrentWindowOnScreenFrame();

    // "cn" when the user's first preferred language is Chinese, else "us".
    static std::string getCurrentSystemLanguage();

    // Cuts `items` into consecutive pages of `minCount` items, the last page
    // holding the rest. A page size below 1 counts as 1.
    template<typename Item>
    static std::vector<std::vector<Item>> arraySort(const std::vector<Item>& items, std::int64_t minCount)
    {
        const auto pageSize = static_cast<std::size_t>(std::max<std::int64_t>(minCount, 1));
        std::vector<std::vector<Item>> pages;
        for (std::size_t start = 0; start < items.size(); start += pageSize) {
            auto end = items.begin() + static_cast<std::ptrdiff_t>(std::min(items.size(), start + pageSize));
            pages.emplace_back(items.begin() + static_cast<std::ptrdiff_t>(start), end);
        }
        return pages;
    }
};
