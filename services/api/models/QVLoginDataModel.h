#pragma once

#include "services/api/models/QVBaseDataModel.h"
#include "services/api/models/QVLoginDataConfigModel.h"

// The code-login answer: who the user is and which lesson to open.
struct QVLoginDataModel : QVBaseDataModel {
    std::optional<std::string> user_id;
    // The login token sent with later requests.
    std::optional<std::string> token;
    // "0" student, "1" teacher, "3" assistant.
    std::optional<std::string> user_type;
    std::optional<std::string> meeting_id;
    std::optional<QVLoginDataConfigModel> config;

    static QVLoginDataModel fromJson(const platform::Json& object);
};
