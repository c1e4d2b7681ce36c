#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Json.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
