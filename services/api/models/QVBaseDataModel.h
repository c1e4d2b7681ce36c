#pragma once

#include "platform/foundation/Json.h"

#include <cstdint>
#include <optional>
#include <string>

// The fields every server model shares. They are filled only where the mapped
// object itself carries such keys; the answer envelope's own "code", "msg",
// "time" and "data" are read by the HTTP client, not mapped here.
struct QVBaseDataModel {
    std::optional<std::string> msg;
    std::int64_t code { 0 };
    std::optional<std::string> time;
    // Whatever arrives under "data", kept as its JSON text.
    std::optional<std::string> data;

protected:
    void mapBaseFields(const platform::Json& object);
};
