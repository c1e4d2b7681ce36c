#pragma once

#include "services/api/models/QVAppUpgradeData.h"
#include "services/api/models/QVBaseDataModel.h"

// The configuration answer fetched at every start.
struct QVSetConfigData : QVBaseDataModel {
    // The media service's application id.
    std::optional<std::string> agoraAppId;
    std::optional<QVAppUpgradeData> app;

    static QVSetConfigData fromJson(const platform::Json& object);
};
