#pragma once

#include "services/api/models/QVBaseDataModel.h"

#include <optional>
#include <string>

// A room command over the instant-messaging page: the same three fields as
// the room message record ("action", "msgSender", "activeGroup").
struct HXCMDMsgModel : QVBaseDataModel {
    std::optional<std::string> activeGroup;
    std::optional<std::string> action;
    std::optional<std::string> msgSender;

    static HXCMDMsgModel fromJson(const platform::Json& object);
};
