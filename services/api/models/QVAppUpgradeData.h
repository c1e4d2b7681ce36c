#pragma once

#include "platform/foundation/Json.h"

#include <optional>
#include <string>

// The update offer of the configuration answer.
struct QVAppUpgradeData {
    // The newest version; the server calls it "newVer".
    std::optional<std::string> ver;
    // "1": an optional update is offered, "2": an update is required, anything else: none.
    std::optional<std::string> update;
    std::optional<std::string> updateMsg;
    std::optional<std::string> updateUrl;

    static QVAppUpgradeData fromJson(const platform::Json& object);
};
