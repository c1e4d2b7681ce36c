#pragma once

#include "services/api/models/QVBaseDataModel.h"

#include <optional>
#include <string>

// One participant of a lesson-access answer.
struct ZRUserInfoModel : QVBaseDataModel {
    std::optional<std::string> uid;
    std::optional<std::string> name;
    // The identity code: "0" student, "1" teacher, "3" assistant.
    std::optional<std::string> type;
    std::optional<std::string> joined;
    // Whether this participant's account may share the screen ("1" means
    // yes); the rooms obey a participant's share only when it may.
    std::optional<std::string> screen_sharing;

    static ZRUserInfoModel fromJson(const platform::Json& object);
};
