/*
 * Maps the configuration answer: the base fields, the media application id and, when "app" is a
 * JSON object, the update offer.
 */
#include "services/api/models/QVSetConfigData.h"

#include "services/api/models/JsonModelMapping.h"

QVSetConfigData QVSetConfigData::fromJson(const platform::Json& object)
{
    QVSetConfigData model;
    model.mapBaseFields(object);
    model.agoraAppId = jsonmodel::textAt(object, "agoraAppId");
    model.app = jsonmodel::objectAt<QVAppUpgradeData>(object, "app");
    return model;
}
